// The data manager's report commands. Arguments are decimal numbers in the order the pages
// send them (D, M, Y day; R newest first; F filter or sensors; L language; S semicolon; h, m, s
// and C the bottle set's time and the current flag):
//
//   getlogmemhtml=D,M,Y,R,F            text: HTML fragment
//   getlogmempdf=D,M,Y,R,F,L           text: memfile name (PDF, expires after 10 minutes)
//   getlogmemxls=D,M,Y,R,F,L           text: memfile name
//   getlogmemcsv=D,M,Y,R,F,L,S         text: memfile name
//   getbottlehtml=D,M,Y,h,m,s,C        getbottlepdf / getbottlexls=D,M,Y,h,m,s,L,C
//   getbottlecsv=D,M,Y,h,m,s,L,S,C
//   gettempmemhtml=D,M,Y,R,F[,PICTURE] gettempmempdf / gettempmemxls=D,M,Y,R,F,L
//   gettempmemcsv=D,M,Y,R,F,L,S
//   getubatmemhtml=D,M,Y,R[,PICTURE]   getubatmempdf=D,M,Y,R,L
//   getubatmemxls=D,M,Y,R,F,L          getubatmemcsv=D,M,Y,R,F,L,S
//   getflowhtml=D,M,Y,R[,PICTURE]      getflowpdf=D,M,Y,R,L
//   getflowmemxls=D,M,Y,R,F,L          getflowmemcsv=D,M,Y,R,F,L,S
//
// PICTURE names the memfile that receives the day's diagram as PNG (the caller's own name,
// so callers never read each other's picture); it is removed when the day has no diagram.
// The HTML commands then give the value 1 with a picture, else 0.
#pragma once

#include "foundation/workerthread.h"

namespace velt {

void registerreportcommands(workerthread& w);

}  // namespace velt
