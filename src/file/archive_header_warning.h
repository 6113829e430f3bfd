#pragma once
// What a warning libarchive gives with a header means for a listing. Only
// warnings known to leave it whole let it go on: a name of an owner that
// could not be converted, an access list it could not parse. A name of the
// member itself (or of its link) that could not be converted is read again
// another way. Every other warning may stand for content libarchive passed
// over or made up (a folder it could not reach, bytes skipped to find the next
// header, nested special headers it gave up on, a sparse map it could not
// parse), and fails the listing, named: it must never pass for a whole one.
#include <string>
#include <string_view>
#include <vector>

enum class HeaderWarning {
    LeavesListingWhole,
    NameNotConverted,
    MayLoseContent,
};

HeaderWarning classifyHeaderWarning(std::string_view warning);

// Of every warning one header raised, the one that decides what they mean
// together: the first that may lose content, else the first name that could
// not be converted, else the first. A header passes only when each of its
// warnings is known to leave the listing whole. Empty when there is none.
std::string decisiveHeaderWarning(const std::vector<std::string>& warnings);
