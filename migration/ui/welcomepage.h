#pragma once

#include <QWizardPage>

// First page: what the migration brings over and what it leaves.
class WelcomePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit WelcomePage(QWidget *parent = nullptr);
    ~WelcomePage() override;
};
