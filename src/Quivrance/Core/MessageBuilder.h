#pragma once
#include <sstream>
#include <string>

namespace qv::core {

// Composes the engine's texts (exception messages, report lines) item by item.
// A spaced builder puts one blank between consecutive items, an unspaced one
// concatenates them.
class MessageBuilder {
public:
    explicit MessageBuilder(bool spaced = true) : spaced(spaced) {}

    MessageBuilder& operator<<(const char* text);
    MessageBuilder& operator<<(const std::string& text);
    MessageBuilder& operator<<(int value);
    MessageBuilder& operator<<(double value);
    // Wider and unsigned integers print in decimal as well; without these a
    // size_t or a uint32 count would be ambiguous between int and double.
    MessageBuilder& operator<<(unsigned int value);
    MessageBuilder& operator<<(long value);
    MessageBuilder& operator<<(unsigned long value);
    MessageBuilder& operator<<(long long value);
    MessageBuilder& operator<<(unsigned long long value);

    std::string str() const { return stream.str(); }

private:
    // The separator depends on the text so far, not on the previous item:
    // an empty item still gets its blank once something was written.
    void separate();

    bool spaced;
    std::ostringstream stream;
};

}  // namespace qv::core
