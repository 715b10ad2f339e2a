#pragma once
// The decisions of the subject dialog, callable without a window.

#include "data/appcache.h"
#include "school/setup/setupcommon.h"

class CDBRemote;

// True when a subject of the map has exactly that name.
bool SubjectNameTaken(const RecordMap<SubjectRec>& subjects, const QString& name);
// Deletes the subject unless a course of the company has it.
DeleteOutcome DeleteUnusedSubject(CDBRemote& store, const SubjectRec& subject, QString& error);
