#pragma once

#include <QFont>
#include <QSharedPointer>

class QCPAxis;
class QCPAxisTicker;

// The ticker for a time axis of that span and width: the second-based one for short spans,
// else a local-time date-time ticker with a tick count by width and a format by span, and no
// more ticks than labels in labelFont fit into the width.
QSharedPointer<QCPAxisTicker> makeTimeAxisTicker(double span, int width, const QFont &labelFont = QFont());

// Gives a bottom time axis of a stacked axis rect its ticker, range and tick style; labels only
// when showLabels is set. An axis without an axis rect is left alone.
void configureTimeAxis(QCPAxis *axis, double t0, double t1, bool showLabels);
