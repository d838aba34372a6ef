#pragma once

#include <QString>

#include <functional>

// The texts of an unattended run; issue is set for failures and issues.
using StatusSink = std::function<void(const QString &text, bool issue)>;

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

// The sink of callers that show no progress; it holds nothing, so every caller may share it.
inline ProgressSink &noProgress()
{
    static NullProgressSink sink;
    return sink;
}

// Passes reports on to another sink with the value mapped, for a step that fills one part of
// a larger range.
class MappedProgressSink final : public ProgressSink
{
public:
    MappedProgressSink(ProgressSink &target, std::function<int(int)> map)
        : m_target(target)
        , m_map(std::move(map))
    {
    }

    void setLabelText(const QString &text) override { m_target.setLabelText(text); }
    void setRange(int, int) override {}
    void setValue(int value) override { m_target.setValue(m_map(value)); }
    bool wasCanceled() const override { return m_target.wasCanceled(); }

private:
    ProgressSink &m_target;
    std::function<int(int)> m_map;
};
