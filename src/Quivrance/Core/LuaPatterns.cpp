/*
 * Replaces string.find, string.match, string.gmatch and string.gsub in a Lua state's `string`
 * table with versions of Lua's pattern matcher that run under two budgets: a count of matching
 * steps that grows with the subject's length, and a limit on how deeply the matcher recurses.
 * Going past either raises a Lua error that names the function, so a backtracking pattern cannot
 * run unbounded. Matcher holds the subject's bounds, the captures and both budgets. Each entry
 * function builds one Matcher per call (gmatch builds one per iteration), calls matchAt at each
 * start position it tries, then pushCaptures. find skips the matcher for a plain pattern and
 * searches with memmem instead.
 */
#include "Quivrance/Core/LuaPatterns.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string.h>  // memmem

#include "Quivrance/Core/LuaNumbers.h"

namespace qv::core::LuaPatterns {

namespace {

constexpr char kEscape = '%';
// A pattern for find that holds none of these characters is searched for as plain text.
constexpr const char* kSpecials = "^$*+?.([%-";
constexpr int kMaxCaptures = 32;
// Sentinels stored in Capture::length instead of a length: -1 for a capture whose ')' is not
// matched yet, -2 for a position capture "()", which is pushed as the 1-based index of its start.
constexpr std::ptrdiff_t kCaptureUnfinished = -1;
constexpr std::ptrdiff_t kCapturePosition = -2;

// The ctype functions need non-negative values, and a byte above 127 is negative where char is
// signed.
int uchar(char c) { return static_cast<unsigned char>(c); }

class Matcher {
public:
    // The step budget is set only here and matchAt does not refill it, so every start position
    // tried within one call draws on the same budget.
    Matcher(lua_State* L, const char* subject, std::size_t length, const char* functionName)
        : L(L), begin(subject), end(subject + length), function(functionName),
          stepsLeft(kBaseSteps + kStepsPerByte * length) {}

    // Where a match of pattern starting at s ends, or null.
    const char* matchAt(const char* s, const char* pattern) {
        // Drops the captures left by a failed attempt at an earlier start position.
        level = 0;
        depthLeft = kMaxDepth;
        return match(s, pattern);
    }

    // Pushes the captures (the whole match when there are none and s is
    // given); returns how many.
    int pushCaptures(const char* s, const char* e) {
        // With no captures the whole match is the one value, but only when s is given: find passes
        // null, so it pushes nothing beyond its two indices.
        const int count = (level == 0 && s) ? 1 : level;
        luaL_checkstack(L, count, "too many captures");
        for (int i = 0; i < count; ++i) pushCapture(i, s, e);
        return count;
    }

    void pushCapture(int i, const char* s, const char* e) {
        // An index past the captures is allowed only as index 0 with no captures, and then stands
        // for the whole match; gsub's "%1" in a pattern with no captures therefore gives the whole
        // match.
        if (i >= level) {
            if (i == 0)
                lua_pushlstring(L, s, static_cast<std::size_t>(e - s));
            else
                luaL_error(L, "invalid capture index");
            return;
        }
        const std::ptrdiff_t length = capture[i].length;
        if (length == kCaptureUnfinished) luaL_error(L, "unfinished capture");
        // A position capture pushes its 1-based offset: "()b" on "ab" pushes 2.
        if (length == kCapturePosition)
            lua_pushinteger(L, capture[i].start - begin + 1);
        else
            lua_pushlstring(L, capture[i].start, static_cast<std::size_t>(length));
    }

    const char* subjectBegin() const { return begin; }
    const char* subjectEnd() const { return end; }

private:
    // Once the budget would go below zero the call fails; the message reports the full budget of
    // this subject, not what is left of it.
    void spend(std::uint64_t steps) {
        if (steps <= stepsLeft) {
            stepsLeft -= steps;
            return;
        }
        luaL_error(L,
                   "%s: the pattern is too complex for this string (more than %f matching steps: too much "
                   "backtracking)",
                   function, static_cast<double>(kBaseSteps + kStepsPerByte * static_cast<std::uint64_t>(end - begin)));
    }

    int checkCapture(int l) {
        // l arrives as the digit character, so '1' becomes capture 0; a back-reference to a
        // capture that is still open, as in "(a%1)", is refused.
        l -= '1';
        if (l < 0 || l >= level || capture[l].length == kCaptureUnfinished)
            return luaL_error(L, "invalid capture index");
        return l;
    }

    int captureToClose() {
        // Closes the innermost open capture, scanning from the most recent one; a ')' with no
        // capture open is an error.
        for (int open = level - 1; open >= 0; --open)
            if (capture[open].length == kCaptureUnfinished) return open;
        return luaL_error(L, "invalid pattern capture");
    }

    // Returns the position just past one single-character class: two characters for "%x", up to
    // the closing ']' for a set. The do-while takes one character before testing, so in "[]]" or
    // "[^]]" the first ']' is a member.
    const char* classEnd(const char* p) {
        switch (*p++) {
        case kEscape:
            if (*p == '\0') luaL_error(L, "malformed pattern (ends with '%%')");
            return p + 1;
        case '[':
            if (*p == '^') ++p;
            do {  // look for a ']'
                if (*p == '\0') luaL_error(L, "malformed pattern (missing ']')");
                if (*(p++) == kEscape && *p != '\0') ++p;  // skip escapes (e.g. '%]')
            } while (*p != ']');
            return p + 1;
        default:
            return p;
        }
    }

    // The letter picks a ctype test and its upper-case form complements it ("%A" is any
    // non-letter); any other character after '%' stands for itself, so "%." matches only '.'.
    static bool matchClass(int c, int cl) {
        int result;
        switch (std::tolower(cl)) {
        case 'a': result = std::isalpha(c); break;
        case 'c': result = std::iscntrl(c); break;
        case 'd': result = std::isdigit(c); break;
        case 'l': result = std::islower(c); break;
        case 'p': result = std::ispunct(c); break;
        case 's': result = std::isspace(c); break;
        case 'u': result = std::isupper(c); break;
        case 'w': result = std::isalnum(c); break;
        case 'x': result = std::isxdigit(c); break;
        case 'z': result = (c == 0); break;
        default: return cl == c;
        }
        return std::islower(cl) ? result != 0 : result == 0;
    }

    // p points at '[' and classLast at the closing ']'. A leading '^' inverts the result. A range
    // needs a character after its '-' before the ']', so in "[a-]" the '-' is literal.
    static bool matchBracketClass(int c, const char* p, const char* classLast) {
        bool found = true;
        if (*(p + 1) == '^') {
            found = false;
            ++p;
        }
        while (++p < classLast) {
            if (*p == kEscape) {
                ++p;
                if (matchClass(c, uchar(*p))) return found;
            } else if (*(p + 1) == '-' && p + 2 < classLast) {
                p += 2;
                if (uchar(*(p - 2)) <= c && c <= uchar(*p)) return found;
            } else if (uchar(*p) == c) {
                return found;
            }
        }
        return !found;
    }

    // ep is the end that classEnd gave, so ep - 1 is the set's closing ']'.
    static bool singleMatch(int c, const char* p, const char* ep) {
        switch (*p) {
        case '.': return true;
        case kEscape: return matchClass(c, uchar(*(p + 1)));
        case '[': return matchBracketClass(c, p, ep - 1);
        default: return uchar(*p) == c;
        }
    }

    // "%bxy": s must start with x, and nesting is counted until the y that balances it. Every byte
    // scanned is spent, whether or not a match is found.
    const char* matchBalance(const char* s, const char* p) {
        if (*p == 0 || *(p + 1) == 0) luaL_error(L, "unbalanced pattern");
        if (s >= end || *s != *p) return nullptr;
        const int open = *p;
        const int close = *(p + 1);
        int depth = 1;
        const char* const from = s;
        while (++s < end) {
            if (*s == close) {
                if (--depth == 0) {
                    spend(static_cast<std::uint64_t>(s - from));
                    return s + 1;
                }
            } else if (*s == open) {
                ++depth;
            }
        }
        spend(static_cast<std::uint64_t>(s - from));
        return nullptr;
    }

    // Greedy: measures the longest run first and pays for it, then retries the rest of the pattern
    // with one repetition fewer each time; each retry spends its own steps through match.
    const char* maxExpand(const char* s, const char* p, const char* ep) {
        std::ptrdiff_t i = 0;
        while (s + i < end && singleMatch(uchar(*(s + i)), p, ep)) ++i;
        spend(static_cast<std::uint64_t>(i));
        // Tries to match with the maximum repetitions, then one less...
        while (i >= 0) {
            if (const char* result = match(s + i, ep + 1)) return result;
            --i;
        }
        return nullptr;
    }

    // Lazy: tries the rest of the pattern first, and takes one more character only while the class
    // still matches.
    const char* minExpand(const char* s, const char* p, const char* ep) {
        for (;;) {
            if (const char* result = match(s, ep + 1)) return result;
            if (s < end && singleMatch(uchar(*s), p, ep))
                ++s;
            else
                return nullptr;
        }
    }

    const char* startCapture(const char* s, const char* p, std::ptrdiff_t what) {
        // capture holds kMaxCaptures entries; a pattern that opens more is an error rather than a
        // write past the array.
        if (level >= kMaxCaptures) luaL_error(L, "too many captures");
        capture[level].start = s;
        capture[level].length = what;
        ++level;
        const char* result = match(s, p);
        // On failure the level goes back, so later alternatives do not see this capture.
        if (!result) --level;
        return result;
    }

    const char* endCapture(const char* s, const char* p) {
        const int l = captureToClose();
        // The length is set before the rest of the pattern is matched, so back-references there
        // can use it; on failure the capture is reopened for backtracking.
        capture[l].length = s - capture[l].start;
        const char* result = match(s, p);
        if (!result) capture[l].length = kCaptureUnfinished;
        return result;
    }

    // A back-reference such as "%1" matches the same bytes again at s and spends their length.
    const char* matchCapture(const char* s, int l) {
        l = checkCapture(l);
        const auto length = static_cast<std::size_t>(capture[l].length);
        spend(length);
        if (static_cast<std::size_t>(end - s) >= length && std::memcmp(capture[l].start, s, length) == 0)
            return s + length;
        return nullptr;
    }

    // One level of Lua's matcher; tail positions loop instead of recursing.
    const char* match(const char* s, const char* p) {
        // Counts one level of recursion. An error unwinds without restoring depthLeft, which the
        // next matchAt resets.
        if (depthLeft-- == 0) luaL_error(L, "%s: the pattern is too complex (nested more than %d items deep)",
                                          function, kMaxDepth);
        const char* result = matchLevel(s, p);
        ++depthLeft;
        return result;
    }

    const char* matchLevel(const char* s, const char* p) {
        for (;;) {
            spend(1);
            switch (*p) {
            case '(':
                // "()" captures a position, not text.
                if (*(p + 1) == ')') return startCapture(s, p + 2, kCapturePosition);
                return startCapture(s, p + 1, kCaptureUnfinished);
            case ')':
                return endCapture(s, p + 1);
            case '\0':
                return s;
            case '$':
                // '$' anchors only as the pattern's last character; anywhere else it is matched
                // literally.
                if (*(p + 1) == '\0') return s == end ? s : nullptr;
                break;
            case kEscape:
                if (*(p + 1) == 'b') {
                    s = matchBalance(s, p + 2);
                    if (!s) return nullptr;
                    // Skips the four characters of "%bxy".
                    p += 4;
                    continue;
                }
                if (*(p + 1) == 'f') {
                    p += 2;
                    if (*p != '[') luaL_error(L, "missing '[' after '%%f' in pattern");
                    const char* ep = classEnd(p);
                    // A frontier passes where the character before it ('\0' at the subject's
                    // start) is outside the set and the current one ('\0' at its end) is inside:
                    // "%f[%a]" matches where a word begins.
                    const char previous = (s == begin) ? '\0' : *(s - 1);
                    const char current = (s < end) ? *s : '\0';
                    if (matchBracketClass(uchar(previous), p, ep - 1) || !matchBracketClass(uchar(current), p, ep - 1))
                        return nullptr;
                    p = ep;
                    continue;
                }
                if (std::isdigit(uchar(*(p + 1)))) {
                    s = matchCapture(s, uchar(*(p + 1)));
                    if (!s) return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
            }
            // A single character class, maybe with a repetition after it.
            const char* ep = classEnd(p);
            // Computed before the repetition is read: '?', '+' and the plain case use it, while
            // '*' and '-' start again from s because they allow zero repetitions.
            const bool matched = s < end && singleMatch(uchar(*s), p, ep);
            switch (*ep) {
            case '?':
                if (matched) {
                    // '?' first tries with the character taken, then falls back to going on
                    // without it.
                    if (const char* result = match(s + 1, ep + 1)) return result;
                }
                p = ep + 1;
                continue;
            case '*':
                return maxExpand(s, p, ep);
            case '+':
                // '+' needs one repetition, then continues as '*'.
                return matched ? maxExpand(s + 1, p, ep) : nullptr;
            case '-':
                return minExpand(s, p, ep);
            default:
                if (!matched) return nullptr;
                ++s;
                p = ep;
                continue;
            }
        }
    }

    struct Capture {
        const char* start;
        std::ptrdiff_t length;
    };

    lua_State* L;
    const char* begin;
    const char* end;
    const char* function;
    std::uint64_t stepsLeft;
    int level = 0;
    int depthLeft = kMaxDepth;
    Capture capture[kMaxCaptures] = {};
};

// A position relative to the string's length (negative counts from its end).
std::ptrdiff_t relativePosition(lua_Integer position, std::size_t length) {
    // Negative positions count from the end: -1 on a length of 5 gives 5, and -10 is held to 0.
    if (position < 0) position += static_cast<lua_Integer>(length) + 1;
    return position >= 0 ? static_cast<std::ptrdiff_t>(position) : 0;
}

int findOrMatch(lua_State* L, bool find) {
    std::size_t subjectLength = 0;
    std::size_t patternLength = 0;
    const char* subject = luaL_checklstring(L, 1, &subjectLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    // Converts the position to a 0-based offset: an init of 0 or 1 both start at the first byte,
    // and 7 on a length of 5 is held to 5, so an empty pattern can still match at the end.
    std::ptrdiff_t start = relativePosition(luaOptClampedInteger<lua_Integer>(L, 3, 1), subjectLength) - 1;
    if (start < 0) start = 0;
    if (static_cast<std::size_t>(start) > subjectLength) start = static_cast<std::ptrdiff_t>(subjectLength);
    // Searches as plain text when argument 4 is true or the pattern holds no special character:
    // find("hello", "ll") finds offset 2 and pushes 3 and 4.
    if (find && (lua_toboolean(L, 4) || std::strpbrk(pattern, kSpecials) == nullptr)) {
        // A plain search: glibc's memmem runs in linear time.
        const void* found = patternLength == 0 ? subject + start
                                               : ::memmem(subject + start, subjectLength - static_cast<std::size_t>(start),
                                                          pattern, patternLength);
        if (found) {
            const std::ptrdiff_t at = static_cast<const char*>(found) - subject;
            lua_pushinteger(L, at + 1);
            lua_pushinteger(L, at + static_cast<std::ptrdiff_t>(patternLength));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    Matcher matcher(L, subject, subjectLength, find ? "string.find" : "string.match");
    // '^' anchors the match to the first start position tried.
    const bool anchored = *pattern == '^';
    if (anchored) ++pattern;
    const char* s = subject + start;
    do {
        if (const char* matchEnd = matcher.matchAt(s, pattern)) {
            if (!find) return matcher.pushCaptures(s, matchEnd);
            lua_pushinteger(L, s - subject + 1);
            lua_pushinteger(L, matchEnd - subject);
            // find pushes its two indices and then only the explicit captures.
            return matcher.pushCaptures(nullptr, nullptr) + 2;
        }
    } while (s++ < matcher.subjectEnd() && !anchored);
    lua_pushnil(L);
    return 1;
}

int find(lua_State* L) { return findOrMatch(L, true); }
int matchFunction(lua_State* L) { return findOrMatch(L, false); }

int gmatchNext(lua_State* L) {
    std::size_t length = 0;
    // The three upvalues are the subject, the pattern and the 0-based offset where the next search
    // starts.
    const char* subject = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* pattern = lua_tostring(L, lua_upvalueindex(2));
    lua_Integer start = lua_tointeger(L, lua_upvalueindex(3));
    // An offset outside 0..length+1 reads as length+1, which starts past the end, so the iteration
    // ends.
    if (start < 0 || static_cast<std::size_t>(start) > length + 1) start = static_cast<lua_Integer>(length) + 1;
    Matcher matcher(L, subject, length, "string.gmatch");
    for (const char* s = subject + start; s <= matcher.subjectEnd(); ++s) {
        if (const char* matchEnd = matcher.matchAt(s, pattern)) {
            lua_Integer next = matchEnd - subject;
            // After an empty match the search moves on by one place: gmatch("ab", "x*") yields ""
            // three times, at offsets 0, 1 and 2.
            if (matchEnd == s) ++next;  // an empty match: go on at least one place
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return matcher.pushCaptures(s, matchEnd);
        }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(length) + 1);
    lua_replace(L, lua_upvalueindex(3));
    return 0;
}

int gmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // Leaves exactly the subject and pattern on the stack, with the starting offset 0 pushed after
    // them, as the closure's three upvalues.
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &gmatchNext, 3);
    return 1;
}

// The replacement string of gsub, with %0-%9 for the captures.
void addReplacementString(lua_State* L, Matcher& matcher, luaL_Buffer* buffer, const char* s, const char* e) {
    std::size_t length = 0;
    // A number replacement is read as its text.
    const char* replacement = lua_tolstring(L, 3, &length);
    for (std::size_t i = 0; i < length; ++i) {
        if (replacement[i] != kEscape) {
            luaL_addchar(buffer, replacement[i]);
            continue;
        }
        ++i;  // skip the escape (a trailing one adds the string's terminator, as in Lua)
        // A character after '%' other than a digit is added literally, so "%%" adds one '%'.
        if (!std::isdigit(uchar(replacement[i]))) {
            luaL_addchar(buffer, replacement[i]);
        } else if (replacement[i] == '0') {
            luaL_addlstring(buffer, s, static_cast<std::size_t>(e - s));
        } else {
            matcher.pushCapture(replacement[i] - '1', s, e);
            luaL_addvalue(buffer);
        }
    }
}

void addReplacement(lua_State* L, Matcher& matcher, luaL_Buffer* buffer, const char* s, const char* e) {
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        addReplacementString(L, matcher, buffer, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int count = matcher.pushCaptures(s, e);
        lua_call(L, count, 1);
        break;
    }
    case LUA_TTABLE:
        // The table is indexed by the first capture, or by the whole match when there are no
        // captures; lua_gettable may run a metamethod.
        matcher.pushCapture(0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        break;
    }
    // A result other than nil or false must be a string or a number, which is added as text.
    if (!lua_toboolean(L, -1)) {  // nil or false: the original text stays
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<std::size_t>(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(buffer);
}

int gsub(lua_State* L) {
    std::size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* pattern = luaL_checkstring(L, 2);
    const int replacementType = lua_type(L, 3);
    const lua_Integer maxReplacements =
        luaOptClampedInteger<lua_Integer>(L, 4, static_cast<lua_Integer>(length) + 1);
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    const bool anchored = *pattern == '^';
    if (anchored) ++pattern;
    Matcher matcher(L, s, length, "string.gsub");
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    lua_Integer replaced = 0;
    while (replaced < maxReplacements) {
        const char* matchEnd = matcher.matchAt(s, pattern);
        if (matchEnd) {
            ++replaced;
            addReplacement(L, matcher, &buffer, s, matchEnd);
        }
        // After an empty match the current character is copied and s moves on, so the same
        // position is not replaced twice: gsub("abc", "%w", "x") gives "xxx", 3.
        if (matchEnd && matchEnd > s)
            s = matchEnd;  // skip a non-empty match
        else if (s < matcher.subjectEnd())
            luaL_addchar(&buffer, *s++);
        else
            break;
        if (anchored) break;
    }
    // Copies whatever the loop left unread, when it stopped at maxReplacements or after one
    // anchored attempt.
    luaL_addlstring(&buffer, s, static_cast<std::size_t>(matcher.subjectEnd() - s));
    luaL_pushresult(&buffer);
    lua_pushinteger(L, replaced);
    return 2;
}

void setStringFunction(lua_State* L, const char* name, lua_CFunction function) {
    lua_pushcfunction(L, function);
    // Stores the function in the table at the top of the stack.
    lua_setfield(L, -2, name);
}

}  // namespace

void replaceStringFunctions(lua_State* L) {
    // When the global `string` is not a table nothing is replaced; the value is popped either way.
    lua_getglobal(L, "string");
    if (lua_istable(L, -1)) {
        setStringFunction(L, "find", &find);
        setStringFunction(L, "match", &matchFunction);
        setStringFunction(L, "gmatch", &gmatch);
        setStringFunction(L, "gsub", &gsub);
        lua_getfield(L, -1, "gfind");  // the older name of gmatch, where Lua kept it
        const bool hasOlderName = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (hasOlderName) setStringFunction(L, "gfind", &gmatch);
    }
    lua_pop(L, 1);
}

}  // namespace qv::core::LuaPatterns
