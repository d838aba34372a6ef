#pragma once

// Whether a label or a tip shows its text as written, decided as Qt's widgets decide it.

#include <QLabel>
#include <QTextDocument>

namespace ShownAsWritten {

inline bool label(const QLabel *label)
{
    return label->textFormat() == Qt::PlainText
           || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

// A tip is shown as markup when it looks like markup; what the user reads is then the
// document's plain text.
inline QString toolTipReads(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace ShownAsWritten
