// What a message box tells the clerk: in Chinese, what failed and what to
// do, with the technical text (if any) on the lines after it. Batch runs
// keep the technical text itself in their error lines.
#pragma once

#include <string>

// The message box text for the error MESSAGE. Routine names ("PrintReport: ")
// never show; a message that says nothing in Chinese gets a first line that
// does.
std::string ClerkMessage(const std::string& message);

// When a database login found no password while libpq's password file is
// there but readable by others (so libpq ignored it), the sentence that says
// so and how to fix it; otherwise empty. PASSWORDFILE empty: $PGPASSFILE, or
// ~/.pgpass.
std::string IgnoredPasswordFileNote(const std::string& message, const std::string& passwordFile = {});
