#pragma once

#include <QString>

// Where a long operation reports how far it is. The operation sets a label, a range and a
// value; it asks wasCanceled() only where the caller allows cancelling.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;

    virtual void setLabelText(const QString &text) = 0;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
    // False when the display offers no way to cancel.
    virtual bool wasCanceled() const = 0;

    // Label and value in one call, as most steps report them.
    void report(int value, const QString &text)
    {
        setLabelText(text);
        setValue(value);
    }
};

// Reports to nobody; for callers that show no progress.
class NullProgressSink final : public ProgressSink
{
public:
    void setLabelText(const QString &) override {}
    void setRange(int, int) override {}
    void setValue(int) override {}
    bool wasCanceled() const override { return false; }
};
