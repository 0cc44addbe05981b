// The data manager's report commands. Arguments are decimal numbers in the order the pages
// send them (D, M, Y day; R newest first; F filter or sensors; L language; S semicolon; h, m, s
// and C the bottle set's time and the current flag; N the days from D.M.Y on, 1 when absent):
//
//   getlogmemhtml=D,M,Y,R,F[,N]        text: HTML fragment
//   getlogmempdf=D,M,Y,R,F,L[,N]       text: memfile name (PDF, expires after 10 minutes)
//   getlogmemxls=D,M,Y,R,F,L[,N]       text: memfile name
//   getlogmemcsv=D,M,Y,R,F,L,S[,N]     text: memfile name
//   getlogmemdatacsv=D,M,Y,R,F,L,S[,N] text: memfile name (the log as data, every event)
//   getbottlehtml=D,M,Y,h,m,s,C        getbottlepdf / getbottlexls=D,M,Y,h,m,s,L,C
//   getbottlecsv=D,M,Y,h,m,s,L,S,C
//   gettempmemhtml=D,M,Y,R,F[,PICTURE[,N[,L]]]  gettempmempdf / gettempmemxls=D,M,Y,R,F,L[,N]
//   gettempmemcsv=D,M,Y,R,F,L,S[,N]
//   getubatmemhtml=D,M,Y,R[,PICTURE[,N[,L]]] getubatmempdf=D,M,Y,R,L[,N]
//   getubatmemxls=D,M,Y,R,F,L[,N]      getubatmemcsv=D,M,Y,R,F,L,S[,N]
//   getflowhtml=D,M,Y,R[,PICTURE[,N[,L]]]   getflowpdf=D,M,Y,R,L[,N]
//   getflowmemxls=D,M,Y,R,F,L[,N]      getflowmemcsv=D,M,Y,R,F,L,S[,N]
//
// PICTURE names the memfile that receives the day's diagram as PNG (the caller's own name,
// so callers never read each other's picture); it is removed when the day has no diagram.
// The HTML commands then give the value 1 with a picture, else 0; L is the language of the
// diagram's legend.
#pragma once

#include "foundation/workerthread.h"

namespace velt {

void registerreportcommands(workerthread& w);

}  // namespace velt
