#pragma once
// The debugger output of the system: diagnostics for developers, never shown to users.
// Written to the standard error stream when TESSEL_DEBUG_OUTPUT is set; tests install a sink.

#include <QString>
#include <functional>
#include <string>

void OutputDebugText(const QString& text);
void OutputDebugText(const std::string& utf8);

using DebugSink = std::function<void(const std::string& utf8)>;
// Replaces the sink (empty restores the default); returns the previous one.
DebugSink SetDebugSink(DebugSink sink);
