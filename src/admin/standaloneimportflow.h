#pragma once
// The start of the stand-alone import from the database settings page: the file, the backup
// question, the old file opened and brought to the current layout, the server, then the job
// on its own thread while the progress window runs.

class QWidget;

// Shows its own messages; returns when the job has ended (or was not started).
void RunStandaloneImport(QWidget* owner);
