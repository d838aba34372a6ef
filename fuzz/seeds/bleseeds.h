/*
 * Lets bleSeeds() produce its seeds through a writer the caller supplies.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

using SeedWriter = std::function<void(const QString &target, const QString &name, const QByteArray &content)>;

void bleSeeds(const SeedWriter &seed);
