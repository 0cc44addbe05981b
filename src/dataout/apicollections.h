// The collection attempts of the gateway as a table of the data API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataout/apirows.h"

namespace velt {

constexpr size_t maxcollectionpage = 10000;

struct collectionquery {
    int64_t since = 0;  // Unix ms: attempts that started then or later
    size_t limit = maxcollectionpage;  // the newest ones up to this many
};

const std::vector<apicolumn>& collectioncolumns();
apitable collectionstable(const std::string& datadir, const collectionquery& q);

}  // namespace velt
