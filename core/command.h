// Everything a command handler needs: results and errors, the
// wrong-arguments answer, the exception guard, variables, evaluation, the
// list splitters, the registration table, the option readers and the
// subcommand dispatcher. Every command family file starts with this header;
// see core/README.md.
#pragma once
#include "core/interp/args.h"
#include "core/interp/cmdtable.h"
#include "core/interp/guard.h"
#include "core/eval/eval.h"
#include "core/interp/interp.h"
#include "core/interp/subcommands.h"
#include "core/parse/listsplit.h"
#include "core/vars/vars.h"
#include "incw/heapstr.h"
#include "incw/strformat.h"
