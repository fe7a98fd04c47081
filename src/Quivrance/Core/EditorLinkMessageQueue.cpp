/*
 * Keeps one channel queue bounded: push appends, then drops from the front until the count and
 * byte limits hold, while heldBytes tracks the total so no rescan is needed.
 */
#include "Quivrance/Core/EditorLinkMessageQueue.h"

#include "Quivrance/Core/ErrorReport.h"

namespace qv::core {

bool MessageQueue::push(const std::string& text) {
    messages.push_back(text);
    heldBytes += text.size();
    bool dropped = false;
    // The size() > 1 test keeps the newest message even when it alone exceeds byteCapacity; a 200
    // MiB text empties the queue but stays.
    while (messages.size() > 1 && (messages.size() > capacity || heldBytes > byteCapacity)) {
        heldBytes -= messages.front().size();
        messages.pop_front();
        dropped = true;
    }
    if (dropped)
        reportOnce("[Warning] editor link: " + label + " holds more than " + std::to_string(capacity) +
                   " messages or " + std::to_string(byteCapacity >> 20) +
                   " MiB unread: its oldest messages are dropped");
    return true;
}

std::string MessageQueue::pop() {
    std::string message = std::move(messages.front());
    messages.pop_front();
    heldBytes -= message.size();
    return message;
}

std::string MessageQueue::join(const std::string& separator) const {
    std::string joined;
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        // Three messages give two separators; an empty queue gives "".
        if (it != messages.begin()) joined += separator;
        joined += *it;
    }
    return joined;
}

}  // namespace qv::core
