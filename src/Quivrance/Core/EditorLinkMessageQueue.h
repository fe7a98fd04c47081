#pragma once
#include <cstddef>
#include <deque>
#include <string>

namespace qv::core {

// One direction of an editor-link channel: texts, oldest first. Holds at
// most `capacity` messages and `byteCapacity` bytes of them (a channel
// nobody reads would otherwise grow with every message a peer sends); a
// push past either drops the oldest messages, and the first drop is
// reported once, naming the queue's label.
class MessageQueue {
public:
    static constexpr std::size_t capacity = 1000;
    static constexpr std::size_t byteCapacity = std::size_t(128) << 20;

    // Appends text (a text longer than byteCapacity alone is kept alone);
    // always true.
    bool push(const std::string& text);
    // How the queue is named in the report of dropped messages.
    void setLabel(const std::string& text) { label = text; }
    // Removes and returns the oldest message; the queue must not be empty.
    std::string pop();
    // A copy of the oldest message; the queue must not be empty.
    std::string front() const { return messages.front(); }
    // Every message in order with separator between them.
    std::string join(const std::string& separator) const;

    bool empty() const { return messages.empty(); }
    std::size_t size() const { return messages.size(); }
    std::size_t bytes() const { return heldBytes; }

private:
    std::deque<std::string> messages;
    std::size_t heldBytes = 0;
    std::string label = "an editor-link channel";
};

}  // namespace qv::core
