#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// Answers modal boxes and dialogs from a test: once a modal widget is active,
// it records its texts and presses the button with the given text.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswerer(QObject *parent = nullptr);

    // Presses the button whose text (mnemonics removed) is buttonText in the next modal widget.
    void answer(const QString &buttonText);
    // Several boxes in a row, answered in order.
    void answerAll(const QStringList &buttonTexts);

    // Texts seen so far: window title + "\n" + the box text (QMessageBox) or the title only.
    QStringList seen() const { return m_seen; }
    int pending() const { return int(m_answers.size()); }

private:
    void poll();
    bool pressIn(QWidget *modal, const QString &buttonText);

    QStringList m_answers;
    QStringList m_seen;
};
