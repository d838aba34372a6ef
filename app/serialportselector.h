#pragma once

#include "serialportchoice.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QEvent;
class QLabel;
class QSerialPortInfo;
class QToolButton;
class QWidget;

// The port selector at the right end of the menu bar: the combo box and the list dialog
// over a SerialPortChoice.
class SerialPortSelector : public QObject
{
    Q_OBJECT
public:
    // ports: null lists the system's ports.
    explicit SerialPortSelector(std::shared_ptr<const SerialPortEnumerator> ports = nullptr,
                                QObject *parent = nullptr);

    // Builds the corner widget (label, combo, Bluetooth button) under parent, installs
    // eventFilter on the combo, restores the stored choice and fills the list.
    QWidget *createWidget(QWidget *parent, QObject *eventFilter);
    QComboBox *combo() const { return m_combo; }

    void refresh();
    QString selectedPortName() const;
    void setSelectedPortName(const QString &name, bool persist);
    // Applies the stored keys again without writing them (after the settings dialog).
    void applyStoredChoice();

    // The chosen port, else the user's pick in a list dialog under owner.
    bool selectPort(const QString &title, QString &port, const SerialPortChoice::EntryLabel &label,
                    QWidget *owner);
    bool selectPort(const QString &title, QString &port,
                    const std::function<QString(const QSerialPortInfo &)> &label, QWidget *owner);

    SerialPortChoice &choice() { return m_choice; }

protected:
    // The corner widget's language changes: its texts and the list's entries follow.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();

    SerialPortChoice m_choice;
    QWidget *m_container = nullptr;
    QLabel *m_label = nullptr;
    QToolButton *m_bluetoothButton = nullptr;
    QComboBox *m_combo = nullptr;
    bool m_refreshing = false;
};
