#include "Quivrance/Core/EditorLinkMessageQueue.h"

namespace qv::core {

bool MessageQueue::push(const std::string& text) {
    if (messages.size() >= capacity) messages.pop_front();
    messages.push_back(text);
    return true;
}

std::string MessageQueue::pop() {
    std::string message = std::move(messages.front());
    messages.pop_front();
    return message;
}

std::string MessageQueue::join(const std::string& separator) const {
    std::string joined;
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (it != messages.begin()) joined += separator;
        joined += *it;
    }
    return joined;
}

}  // namespace qv::core
