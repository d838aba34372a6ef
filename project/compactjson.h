#pragma once

#include <QList>
#include <QtGlobal>

// Finds where the strings, values, array elements and object members of JSON text in the
// compact form Qt's writer makes (no white space outside strings) begin and end, without
// parsing them. Whatever is not of that form is refused, so that a reader can fall back to
// the whole parse and never keeps damaged bytes. Literals and numbers are not checked: the
// parser of the value does that.
namespace CompactJson {

struct Span
{
    const char *begin = nullptr;
    const char *end = nullptr;
    qsizetype size() const { return end - begin; }
};

// A member of an object: its key with the quotes and its value.
struct Member
{
    Span key;
    Span value;
};

// The end of the string that starts at p (a quote), or null when it does not end.
const char *skipString(const char *p, const char *end);
// The end of the value that starts at p, or null when there is none (",", "]", "}" or the end
// right away), it holds white space, or it nests deeper than a piece of it may be parsed alone;
// outerDepth counts the containers around it that count towards that depth.
const char *skipValue(const char *p, const char *end, int outerDepth = 0);
// The elements of an array text, in order; false when it is not a compact array.
bool splitArray(Span array, QList<Span> &elements);
// The members of an object text, in order; false when it is not a compact object.
bool splitObject(Span object, QList<Member> &members);
// The text without the white space after it.
Span trimmedEnd(Span text);

} // namespace CompactJson
