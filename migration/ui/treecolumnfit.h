#pragma once

#include <QList>
#include <QObject>

class QTreeWidget;

// Keeps the texts of a tree's rows readable: every cell's full text is its tooltip, and each
// column widens to its contents up to the tree's width (never below the width it was given),
// the last one filling what is left. Follows the tree's resizes.
class TreeColumnFit : public QObject
{
    Q_OBJECT
public:
    // The fit lives as long as the tree; call refit() after filling it.
    static TreeColumnFit *attach(QTreeWidget *tree);
    void refit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TreeColumnFit(QTreeWidget *tree);
    void fitWidths();

    QTreeWidget *m_tree = nullptr;
    // Compared as an object: the tree may be half destroyed when its viewport's last events come.
    QObject *m_viewport = nullptr;
    QList<int> m_baseWidths;
};
