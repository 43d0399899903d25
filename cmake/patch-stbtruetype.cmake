# Writes a copy of stb_truetype.h whose edge sort is our stable sort.
#   cmake -DINPUT=<stb_truetype.h> -DOUTPUT=<generated header> -P patch-stbtruetype.cmake
# The rasteriser sorts its edge records with a quicksort followed by an
# insertion sort; that sort is not stable, and the glyph rasteriser of the
# editor wants equal edges kept in the order they were built. The copy drops
# both sort routines and makes stbtt__sort_edges call STBTT_sort_edges(p, n),
# which the file that compiles the implementation must define. The build
# fails when the header no longer has the expected sort code.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "patch-stbtruetype: INPUT and OUTPUT are required")
endif()
file(READ "${INPUT}" text)

set(first "static void stbtt__sort_edges_ins_sort(stbtt__edge *p, int n)\n")
set(last "static void stbtt__sort_edges(stbtt__edge *p, int n)\n{\n   stbtt__sort_edges_quicksort(p, n);\n   stbtt__sort_edges_ins_sort(p, n);\n}\n")
set(call "   stbtt__sort_edges(e, n);\n")

function(find_once what name out)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "patch-stbtruetype: ${name} not found in ${INPUT}")
  endif()
  string(FIND "${text}" "${what}" at_last REVERSE)
  if(NOT at EQUAL at_last)
    message(FATAL_ERROR "patch-stbtruetype: ${name} found more than once in ${INPUT}")
  endif()
  set(${out} ${at} PARENT_SCOPE)
endfunction()

find_once("${first}" "the insertion sort of the edges" begin)
find_once("${last}" "the edge sort entry" end)
find_once("${call}" "the call of the edge sort" unused)
if(NOT begin LESS end)
  message(FATAL_ERROR "patch-stbtruetype: unexpected order of the edge sort routines in ${INPUT}")
endif()
string(LENGTH "${last}" last_length)
math(EXPR tail_start "${end} + ${last_length}")

string(SUBSTRING "${text}" 0 ${begin} head)
string(SUBSTRING "${text}" ${tail_start} -1 tail)
set(replacement
"/* plugkit: the edges are sorted by y0 with a stable sort that the
   implementing file supplies as STBTT_sort_edges(edges, count). */
#ifndef STBTT_sort_edges
#error \"STBTT_sort_edges(edges, count) must be defined before the implementation of stb_truetype\"
#endif
static void stbtt__sort_edges(stbtt__edge *p, int n)
{
   STBTT_sort_edges(p, n);
}
")
set(result "/* Generated at build time from ${INPUT} by cmake/patch-stbtruetype.cmake: do not edit. */\n${head}${replacement}${tail}")

string(FIND "${result}" "stbtt__sort_edges_quicksort" left_over)
if(NOT left_over EQUAL -1)
  message(FATAL_ERROR "patch-stbtruetype: the quicksort is still referenced after patching ${INPUT}")
endif()
file(WRITE "${OUTPUT}.tmp" "${result}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
