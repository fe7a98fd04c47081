/*
 * Writes each item to one string stream, calling separate first so that a spaced builder inserts a
 * blank only once the stream holds text.
 */
#include "Quivrance/Core/MessageBuilder.h"

namespace qv::core {

void MessageBuilder::separate() {
    // tellp counts what was written, so the first item gets no blank; with "a", "" and "b" a
    // spaced builder yields "a  b".
    if (spaced && stream.tellp() > 0)
        stream << ' ';
}

MessageBuilder& MessageBuilder::operator<<(const char* text) {
    separate();
    // A null text writes nothing, but its separator has already gone out.
    if (text)
        stream << text;
    return *this;
}

MessageBuilder& MessageBuilder::operator<<(const std::string& text) {
    separate();
    stream << text;
    return *this;
}

MessageBuilder& MessageBuilder::operator<<(int value) {
    separate();
    stream << value;
    return *this;
}

MessageBuilder& MessageBuilder::operator<<(double value) {
    separate();
    stream << value;
    return *this;
}

MessageBuilder& MessageBuilder::operator<<(unsigned int value) {
    separate();
    stream << value;
    return *this;
}

MessageBuilder& MessageBuilder::operator<<(long value) {
    separate();
    stream << value;
    return *this;
}

MessageBuilder& MessageBuilder::operator<<(unsigned long value) {
    separate();
    stream << value;
    return *this;
}

MessageBuilder& MessageBuilder::operator<<(long long value) {
    separate();
    stream << value;
    return *this;
}

MessageBuilder& MessageBuilder::operator<<(unsigned long long value) {
    separate();
    stream << value;
    return *this;
}

}  // namespace qv::core
