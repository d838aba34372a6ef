/*
 * Answers prompts without a user and forwards their text to a status callback. The four message
 * methods differ only in the issue flag they pass to tell, which reports the text and then picks a
 * button; the default button is ignored.
 */
#include "statusprompts.h"

StatusPrompts::StatusPrompts(StatusSink status, Button answer)
    : m_status(std::move(status))
    , m_answer(answer)
{
}

// The fixed answer where the box offers it; otherwise the box's own way out.
Prompts::Button StatusPrompts::tell(const QString &text, bool issue, Buttons buttons)
{
    if (m_status)
        m_status(text, issue);
    if (m_answer != NoButton && buttons.testFlag(m_answer))
        return m_answer;
    // Tried from most to least cautious: Yes and No without a fixed answer gives No, and a box
    // with only Ok gives Ok even when the fixed answer is Yes.
    for (Button escape : {Cancel, No, Abort, Close, Ok})
        if (buttons.testFlag(escape))
            return escape;
    return NoButton;
}

Prompts::Button StatusPrompts::information(const QString &, const QString &text, Buttons buttons, Button)
{
    return tell(text, false, buttons);
}

Prompts::Button StatusPrompts::warning(const QString &, const QString &text, Buttons buttons, Button)
{
    return tell(text, true, buttons);
}

Prompts::Button StatusPrompts::question(const QString &, const QString &text, Buttons buttons, Button)
{
    return tell(text, false, buttons);
}

Prompts::Button StatusPrompts::critical(const QString &, const QString &text, Buttons buttons, Button)
{
    return tell(text, true, buttons);
}

QString StatusPrompts::openFileName(const QString &, const QString &, const QString &)
{
    // An empty path stands for a cancelled file dialog.
    return {};
}

QString StatusPrompts::saveFileName(const QString &, const QString &, const QString &)
{
    return {};
}

QString StatusPrompts::existingDirectory(const QString &, const QString &)
{
    return {};
}

StatusProgressSink::StatusProgressSink(StatusSink status)
    : m_status(std::move(status))
{
}

void StatusProgressSink::setLabelText(const QString &text)
{
    if (text == m_lastText)
        return;
    // Empty labels are remembered though not reported, so the same text after an empty one is
    // reported again.
    m_lastText = text;
    if (m_status && !text.isEmpty())
        m_status(text, false);
}
