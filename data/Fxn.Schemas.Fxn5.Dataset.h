// The served schema of the project tables in the dataset layer's types: what the server reads
// and updates by, and what a client streams tables and deltas with.
#pragma once

#include "platform/dataset/Schema.h"

namespace fxn::data {

// Built once from the served schema; the tables in served order.
const dataset::SchemaDef& ServedSchemaDef();

}  // namespace fxn::data
