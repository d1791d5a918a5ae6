// Everything a command handler needs: results and errors, the
// wrong-arguments answer, variables, evaluation, the list splitters, the
// registration table and the option readers. Every command family file
// starts with this header; see core/README.md.
#pragma once
#include "core/args.h"
#include "core/cmdtable.h"
#include "core/eval.h"
#include "core/interp.h"
#include "core/listsplit.h"
#include "core/vars.h"
#include "incw/heapstr.h"
#include "incw/strformat.h"
