#pragma once
// The desk a widget test works at: the session fixture's login.

#include "session_scope.h"
