#pragma once
// The real archive reading of the program: the readers that list an archive
// side and the writer that extracts its members, both over libarchive.
#include "file/archive_reader.h"

class IMemberWriter;

// Each reader reads the archive through files opened so that others may
// still write, rename or delete them.
ArchiveReaderFactory libarchiveReaders();
// Shared by every side; it keeps no state between extractions.
IMemberWriter& libarchiveMemberWriter();
