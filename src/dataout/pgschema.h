// The database's tables, in the schema "veltconnect", and their versions: each version is one
// step of statements, applied in order and noted in veltconnect.schema_version. Several
// gateways may start at once against one database; an advisory lock lets one of them make or
// migrate the schema while the others wait, then find it done.
#pragma once

#include <string>

#include "dataout/pgconnection.h"

namespace velt {

// The version this program writes.
constexpr int pgschemaversion = 2;

struct schemastate {
    bool ok = false;
    std::string error;
    int from = 0;           // the version found (0: none)
    int version = 0;        // the version now
    std::string databaseid; // veltconnect.instance's id: tells a rebuilt database apart
    bool hypertable = false;  // events is a TimescaleDB hypertable
};

// Makes or migrates the schema up to `target` (tests migrate from older versions). A database
// of a newer version than `target` is left alone and refused: this program would write it
// wrongly.
schemastate ensureschema(pgconnection& db, int target = pgschemaversion);

}  // namespace velt
