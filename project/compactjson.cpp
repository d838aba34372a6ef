#include "compactjson.h"

#include <cstring>

namespace CompactJson {

namespace {

// Deeper values are left to the whole parse: the parser of a piece counts its nesting from the
// piece on, so a piece of a value nested near the parser's limit could pass where the file fails.
constexpr int kMaxValueDepth = 512;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

const char *skipString(const char *p, const char *end)
{
    const char *from = p + 1;
    while (from < end) {
        const auto *quote = static_cast<const char *>(std::memchr(from, '"', size_t(end - from)));
        if (!quote)
            return nullptr;
        // The quote ends the string unless an odd number of backslashes stands before it.
        const char *run = quote;
        while (run > from && run[-1] == '\\')
            --run;
        if (((quote - run) & 1) == 0)
            return quote + 1;
        from = quote + 1;
    }
    return nullptr;
}

const char *skipValue(const char *p, const char *end, int outerDepth)
{
    if (p >= end)
        return nullptr;
    if (*p == '"')
        return skipString(p, end);
    const char *const start = p;
    int depth = 0;
    const int maxDepth = kMaxValueDepth - outerDepth;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            p = skipString(p, end);
            if (!p)
                return nullptr;
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return nullptr;
        } else if (c == ']' || c == '}') {
            if (depth == 0)
                return p > start ? p : nullptr;
            if (--depth == 0)
                return p + 1;
        } else if (c == ',' && depth == 0) {
            return p > start ? p : nullptr;
        } else if (isSpace(c)) {
            return nullptr;
        }
        ++p;
    }
    return depth == 0 && p > start ? p : nullptr;
}

namespace {

// The items between open and close, separated by ",", each read by item(p, last), which
// returns where it ends or null.
template <typename Item>
bool splitItems(Span text, char open, char close, Item item)
{
    if (text.size() < 2 || *text.begin != open || text.end[-1] != close)
        return false;
    const char *p = text.begin + 1;
    const char *last = text.end - 1;
    if (p == last)
        return true;
    while (true) {
        const char *next = item(p, last);
        if (!next)
            return false;
        if (next == last)
            return true;
        if (*next != ',')
            return false;
        p = next + 1;
    }
}

} // namespace

bool splitArray(Span array, QList<Span> &elements)
{
    return splitItems(array, '[', ']', [&elements](const char *p, const char *last) {
        const char *next = skipValue(p, last);
        if (next)
            elements.append(Span{p, next});
        return next;
    });
}

bool splitObject(Span object, QList<Member> &members)
{
    return splitItems(object, '{', '}', [&members](const char *p, const char *last) -> const char * {
        if (*p != '"')
            return nullptr;
        const char *keyEnd = skipString(p, last);
        if (!keyEnd || keyEnd >= last || *keyEnd != ':')
            return nullptr;
        const char *next = skipValue(keyEnd + 1, last);
        if (next)
            members.append(Member{Span{p, keyEnd}, Span{keyEnd + 1, next}});
        return next;
    });
}

Span trimmedEnd(Span text)
{
    while (text.end > text.begin && isSpace(text.end[-1]))
        --text.end;
    return text;
}

} // namespace CompactJson
