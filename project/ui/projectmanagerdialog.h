#pragma once

#include <QDialog>
#include <QJsonObject>

class QPushButton;
class QTableWidget;

// Editor of the project list (projects.json). One instance for the whole run;
// closing hides it, and the table is reloaded each time it is opened.
class ProjectManagerDialog : public QDialog
{
    Q_OBJECT
public:
    // Creates the instance on the first call with the given parent. Its rows are built when it
    // is first shown or reloaded, so that the start does not grow with the project list.
    static ProjectManagerDialog *instance(QWidget *parent = nullptr);

    explicit ProjectManagerDialog(QWidget *parent = nullptr);
    ~ProjectManagerDialog() override;

    void reload();
    void setProjectRow(int row, const QJsonObject &project, bool editable);
    void applyDefaultRowPolicy();

    bool isModified() const { return m_modified; }
    QTableWidget *table() const { return m_table; }

signals:
    void projectsSaved();

public slots:
    void reject() override;
    void onNewClicked();
    void onSearchClicked();
    void onDeleteClicked();
    void onCellChanged(int row, int column);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class Rows { Now, WhenShown };
    ProjectManagerDialog(QWidget *parent, Rows rows);
    void retranslateUi();
    // Asks about unsaved changes; true when the dialog may close.
    bool mayClose();
    void loadProjects();
    // False when nothing was written; the changes then stay.
    bool saveProjects();
    void showDefaultRowOnly();
    int rowOfPathWidget(const QWidget *container) const;

    QTableWidget *m_table = nullptr;
    QPushButton *m_newButton = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    bool m_modified = false;
    // The table has been loaded from the file at least once.
    bool m_loaded = false;
};
