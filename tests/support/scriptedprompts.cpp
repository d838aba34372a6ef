/*
 * Stands in for dialogs and progress windows in tests, with nothing shown on screen. The four box
 * kinds go through box() and the three choosers through path(). Both record the ask first and then
 * take the next queued answer, so an ask is on record even when no answer was left. The number
 * dialog draws on a text queue of its own, and the progress recorder stores each value with the
 * label that was current then.
 */
#include "scriptedprompts.h"

QStringList ScriptedPrompts::seen() const
{
    QStringList out;
    for (const Ask &ask : m_asks)
        out.append(ask.title + QLatin1Char('\n') + ask.text);
    return out;
}

Prompts::Button ScriptedPrompts::box(Kind kind, const QString &title, const QString &text, Buttons buttons)
{
    m_asks.append({kind, title, text, buttons});
    if (!m_buttons.isEmpty())
        return m_buttons.dequeue();
    // Reached only with an empty queue. The order of this list decides, not the order of the box:
    // Yes|No gives Yes, while No|Cancel gives NoButton.
    for (Button first : {Ok, Yes, Save, Open})
        if (buttons.testFlag(first))
            return first;
    return NoButton;
}

QString ScriptedPrompts::path(Kind kind, const QString &title, const QString &directory)
{
    m_asks.append({kind, title, directory, NoButton});
    return m_paths.isEmpty() ? QString() : m_paths.dequeue();
}

Prompts::Button ScriptedPrompts::information(const QString &title, const QString &text, Buttons buttons, Button)
{
    return box(Kind::Information, title, text, buttons);
}

Prompts::Button ScriptedPrompts::warning(const QString &title, const QString &text, Buttons buttons, Button)
{
    return box(Kind::Warning, title, text, buttons);
}

Prompts::Button ScriptedPrompts::question(const QString &title, const QString &text, Buttons buttons, Button)
{
    return box(Kind::Question, title, text, buttons);
}

Prompts::Button ScriptedPrompts::critical(const QString &title, const QString &text, Buttons buttons, Button)
{
    return box(Kind::Critical, title, text, buttons);
}

QString ScriptedPrompts::openFileName(const QString &title, const QString &directory, const QString &)
{
    return path(Kind::OpenFile, title, directory);
}

QString ScriptedPrompts::saveFileName(const QString &title, const QString &directory, const QString &)
{
    return path(Kind::SaveFile, title, directory);
}

QString ScriptedPrompts::existingDirectory(const QString &title, const QString &directory)
{
    return path(Kind::Directory, title, directory);
}

bool ScriptedPrompts::number(const QString &title, const NumberRequest &request, const NumberCheck &check,
                             double &value)
{
    m_numberRequest = request;
    m_asks.append({Kind::Number, title, request.label, Buttons(Ok) | Cancel});
    // Each text stands for one press of Ok. With "abc" and "5" queued and only "abc" refused, the
    // asks are a Number and a Warning, and the result is true. Running out of texts counts as
    // Cancel.
    while (!m_texts.isEmpty()) {
        const QString refused = check(m_texts.dequeue(), value);
        if (refused.isEmpty())
            return true;
        m_asks.append({Kind::Warning, title, refused, Ok});
    }
    return false;
}

QList<int> RecordingProgressSink::values() const
{
    QList<int> values;
    for (const Step &step : m_steps)
        values << step.value;
    return values;
}

void RecordingProgressSink::setValue(int value)
{
    m_steps.append({value, m_label});
    // The step is recorded first, so the value that triggers the cancel is still in the list. A
    // negative threshold never cancels, and once set, the flag stays set for lower values too.
    if (m_cancelAt >= 0 && value >= m_cancelAt)
        m_canceled = true;
}
