/*
 * Implements the Prompts interface with Qt dialogs, so that code asking the user something can
 * depend on the interface alone. The parent can be exchanged between calls, and each prompt uses
 * the one set at that moment.
 */
#pragma once

#include "prompts.h"

#include <QPointer>
#include <QWidget>

// Message boxes and file dialogs over a parent widget.
class QtPrompts final : public Prompts
{
public:
    explicit QtPrompts(QWidget *parent = nullptr);

    void setParent(QWidget *parent) { m_parent = parent; }
    QWidget *parent() const { return m_parent; }

    Button information(const QString &title, const QString &text, Buttons buttons = Ok,
                       Button defaultButton = NoButton) override;
    Button warning(const QString &title, const QString &text, Buttons buttons = Ok,
                   Button defaultButton = NoButton) override;
    // Offers Yes and No unless told otherwise, where the other kinds have just Ok.
    Button question(const QString &title, const QString &text, Buttons buttons = Buttons(Yes) | No,
                    Button defaultButton = NoButton) override;
    Button critical(const QString &title, const QString &text, Buttons buttons = Ok,
                    Button defaultButton = NoButton) override;

    QString openFileName(const QString &title, const QString &directory, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &directory, const QString &filter) override;
    QString existingDirectory(const QString &title, const QString &directory) override;
    bool number(const QString &title, const NumberRequest &request, const NumberCheck &check, double &value) override;

private:
    // Not owned. It turns null when the widget is deleted, and later prompts then open without a
    // parent.
    QPointer<QWidget> m_parent;
};
