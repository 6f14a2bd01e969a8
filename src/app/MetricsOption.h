#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The timing log's file as the command line chooses it: the value after the
// first "--metrics" (a "--metrics" without one is ignored), else
// "Vantrel-paste-check-metrics.jsonl" in our private temporary folder for a
// "--paste-back-check" run, else the timing log's default file.
QString metricsPathFrom(const QStringList& arguments);

// Why a run must not start with these arguments: "--metrics" names a path
// whose log files include something that is not a timing log, which the log
// would otherwise rotate, remove or chmod.
std::optional<QString> metricsRefusal(const QStringList& arguments);

// Why this run leaves the timing log's files alone: a log file chosen
// without "--metrics" (the default one, or the paste check's) includes
// something that is not a timing log, such as a FIFO, which writing would
// wait on. The run goes on and keeps its rows in memory only.
std::optional<QString> metricsFilesLeftAlone(const QStringList& arguments);
