#pragma once

#include "projectlist.h"
#include "scannode.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class QStandardItem;

// Reads the project list and builds one project item per listed project.
class ProjectListReader
{
public:
    // One load's rows: one project item per listed project, each with its placeholder, in list
    // order. Built without a model on any thread; the items not handed to the model go with it.
    struct ListedRows
    {
        ProjectList::ReadResult read;
        QList<ProjectScanJob> jobs;
        QSet<QString> keys;
        QList<QStandardItem *> items;

        ListedRows() = default;
        ListedRows(const ListedRows &) = delete;
        ListedRows &operator=(const ListedRows &) = delete;
        ~ListedRows();
    };

    // The project list read and its rows built on a pool thread while the caller goes on.
    struct PreparedRows;
    static std::shared_ptr<PreparedRows> prepareRows();
    // Prepared rows serve the next takeRows, unless the list file changed since their read began.
    void usePreparedRows(std::shared_ptr<PreparedRows> prepared) { m_preparedRows = std::move(prepared); }

    // The rows of a load: the prepared ones when they are still good, else read now.
    std::shared_ptr<ListedRows> takeRows();

    // A project item without children; the caller takes ownership.
    static QStandardItem *newProjectItem(const QString &name, const QString &key, const QString &realPath);

private:
    std::shared_ptr<ListedRows> takePreparedRows();

    std::shared_ptr<PreparedRows> m_preparedRows;
};
