#pragma once
// What a warning libarchive gives with a header means for a listing. Most
// leave it whole: a metadata field it ignored (an empty or malformed pax
// value, an owner's name it could not convert). Some say that content was
// passed over: a folder or a member it could not reach, bytes it skipped to
// find the next header, a member going on in another volume. A listing after
// those lacks what the archive holds, and must never pass for a whole one.
#include <string_view>

// True when libarchive's warning text says it skipped content.
bool headerWarningSkipsContent(std::string_view warning);
