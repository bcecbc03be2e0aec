/*
 * Ends the process, naming the list, when a record overflows.
 */
#include "core/jobs/job_record.h"

#include "core/fatal/fatal_error.h"

#include <cstring>


void JobRecordListFull(const char* list) { FatalError("Job record: too many %s\n", list); }
