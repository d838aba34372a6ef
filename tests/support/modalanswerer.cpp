#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent)
{
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer->start();
}

void ModalAnswerer::answer(const QString &buttonText)
{
    m_answers.append(buttonText);
}

void ModalAnswerer::answerAll(const QStringList &buttonTexts)
{
    m_answers.append(buttonTexts);
}

static QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

bool ModalAnswerer::pressIn(QWidget *modal, const QString &buttonText)
{
    const auto buttons = modal->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (plain(button->text()) == plain(buttonText) && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

void ModalAnswerer::poll()
{
    if (m_answers.isEmpty())
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    QString text = modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        text += QLatin1Char('\n') + box->text();
    if (pressIn(modal, m_answers.first())) {
        m_seen.append(text);
        m_answers.removeFirst();
    }
}
