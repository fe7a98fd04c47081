#pragma once
#include <cstddef>
#include <deque>
#include <string>

namespace qv::core {

// One direction of an editor-link channel: texts, oldest first. Holds at
// most `capacity` messages; a push onto a full queue drops the oldest.
class MessageQueue {
public:
    static constexpr std::size_t capacity = 1000;

    // Appends text; always true.
    bool push(const std::string& text);
    // Removes and returns the oldest message; the queue must not be empty.
    std::string pop();
    // A copy of the oldest message; the queue must not be empty.
    std::string front() const { return messages.front(); }
    // Every message in order with separator between them.
    std::string join(const std::string& separator) const;

    bool empty() const { return messages.empty(); }
    std::size_t size() const { return messages.size(); }

private:
    std::deque<std::string> messages;
};

}  // namespace qv::core
