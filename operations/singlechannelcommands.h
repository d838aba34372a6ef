#pragma once

#include "receiveparamsresult.h"
#include "vek2transport.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class Prompts;
class ProgressSink;

// What the commands for the one checked channel need from the window. Questions and boxes
// go to prompts; every progress dialog comes from openProgress and closes when released.
struct SingleChannelContext
{
    Prompts *prompts = nullptr;
    QString projectFolder; // the checked project on disk; empty when none is checked
    QString channelFolder; // the one checked channel on disk; empty unless exactly one is checked
    std::function<bool(QString &port)> choosePort;
    std::function<bool(quint8 &address, QString &error)> channelAddress;
    std::function<std::unique_ptr<ProgressSink>()> openProgress;
    // After a successful re-read: reload the tree, check the device's channels, refill the table.
    std::function<void(const ReceiveParamsResult &)> refresh;
    Vek2Transport::Timing timing;
};

struct SingleChannelResult
{
    bool ok = false;
    bool canceled = false; // the user declined; nothing was shown
    QString error;         // the text of the failure box
    quint8 address = 0xFF;
    bool storageResumed = false; // zero point: the continue command was acknowledged
    int raw = -1;                // reference comparison: the raw value sent
    int rereads = 0;             // successful re-reads of the device into the project
    QStringList issues;          // what the re-reads could not save, each text once
};

SingleChannelResult runVekZeroPointSetting(const SingleChannelContext &context);
SingleChannelResult runVekReferenceComparison(const SingleChannelContext &context);
SingleChannelResult runVekDeleteAlarmLowHigh(const SingleChannelContext &context);

// The check of an entered reference value: empty with value set, or the warning to show.
// A decimal point or comma is taken in any language; the bounds themselves are valid.
QString checkReferenceValue(const QString &text, double low, double high, const QString &unitText, double &value);
// A bound of the reference range as the prompt shows it: two decimals in the system's language.
QString shownReferenceNumber(double value);
