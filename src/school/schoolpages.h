#pragma once

// Registers the training school's pages and dialogs with the dispatcher.
void RegisterSchoolPages();
