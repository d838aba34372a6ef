#pragma once

#include "existingmeasurement.h"

#include <QString>

class QWidget;

// Asks whether the existing measurement file binPath is to be overwritten: a modal box over
// parent with Yes, Yes All, No, No All and Skip, No being the default. A remembered
// OverwriteAll or SkipAll is returned at once without a box; No, Skip and a box closed any
// other way give Skip.
ExistingFileDecision confirmExistingMeasurementOverwrite(QWidget *parent, const QString &binPath,
                                                         ExistingFileDecision remembered);
