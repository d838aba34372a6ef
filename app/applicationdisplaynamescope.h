#pragma once

#include <QGuiApplication>
#include <QString>

// Sets the application display name for its lifetime and puts the previous one back.
class ApplicationDisplayNameScope
{
public:
    explicit ApplicationDisplayNameScope(const QString &name)
        : m_saved(QGuiApplication::applicationDisplayName())
    {
        QGuiApplication::setApplicationDisplayName(name);
    }
    ~ApplicationDisplayNameScope() { QGuiApplication::setApplicationDisplayName(m_saved); }
    ApplicationDisplayNameScope(const ApplicationDisplayNameScope &) = delete;
    ApplicationDisplayNameScope &operator=(const ApplicationDisplayNameScope &) = delete;

private:
    QString m_saved;
};
