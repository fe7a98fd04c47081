#include "Quivrance/Core/QuivranceLogListener.h"

namespace qv::core {

QuivranceLogListener& QuivranceLogListener::instance() {
    static QuivranceLogListener listener;
    return listener;
}

}  // namespace qv::core
