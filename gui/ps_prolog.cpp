/*
 * Holds the PostScript text that opens the result map and checks one of its lines at compile time.
 * The text sits in a raw string whose opening newline is cut off, so the page starts with its %!
 * header; an assertion ties the second line to the placeholder in graph, and the view is exported
 * under the header's name. When the page is interpreted, the translate in the text shifts the
 * origin for what follows. The plot symbols take x, y, size and grey level from the stack in that
 * order, fill a closed path with the grey and then stroke its outline.
 */
#include "gui/ps_prolog.h"

#include "gui/ps_map.h"

namespace {

// Kept as the page shows it: the trailing blanks of some lines are part of the page.
constexpr std::string_view kText = R"PS(
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: (atend)
/m{moveto}def
/l{lineto}def
/s{stroke}def 

/expodict 5 dict def
/exposhow
  {expodict begin
   /exponent exch def
   /regularfont currentfont def
   /expofont currentfont [.7 0 0 .65 0 0]
    makefont def
   gsave
     newpath
     0 0 moveto
     (1) true charpath
     flattenpath pathbbox
     /height exch def pop pop pop
   grestore
   0 .5 height mul rmoveto
   expofont setfont exponent show
   0 .5 height mul neg rmoveto   
   regularfont setfont  
   end
  }def
65 40 translate

/indexdict 5 dict def
/indexshow
  {indexdict begin
   /index exch def
   /regularfont currentfont def
   /indexfont currentfont [.7 0 0 .65 0 0]
    makefont def
   gsave
     newpath
     0 0 moveto
     (1) true charpath
     flattenpath pathbbox
     /height exch def pop pop pop
   grestore
   0 .4 height mul neg rmoveto
   indexfont setfont index show
   0 .4 height mul rmoveto   
   regularfont setfont  
   end
  }def  

/square
  {/gris exch def
   /length exch def 
   /yy exch def  
   /xx exch def 
   /ll length 10 mul def 
   /length2 ll 2 mul def 
   xx yy moveto
   ll neg ll neg rmoveto
   length2 0 rlineto
   0 length2 rlineto
   length2 neg 0 rlineto  
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
  }def

/losange
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   xx yy moveto
   /length len 14 mul def 
   0 length neg rmoveto
   length length rlineto
   length neg length rlineto
   length neg length neg rlineto
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
  }def

/xstar
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l5 len 5 mul def 
   /l7 len 7 mul def 
   /l12 len 12 mul def 
   l5 0 rmoveto
   4 {l7 l12 rlineto
     l12 neg l7 neg rlineto
     90 rotate
   } repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/pstar
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   45 rotate
   /l5 len 5 mul def 
   /l7 len 7 mul def 
   /l12 len 12 mul def 
   l5 0 rmoveto
   4 {
     l7 l12 rlineto
     l12 neg l7 neg rlineto
     90 rotate
   } repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/utri
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l16 len 15 mul def 
   /ll l16 3 sqrt mul def 
   0 l16 rmoveto
   -60 rotate
   3 {
     ll 0 rlineto
     -120 rotate
   } repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/dtri
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l16 len 15 mul def 
   /ll l16 3 sqrt mul def 
   0 l16 neg rmoveto
   60 rotate
   3 {
     ll 0 rlineto
     120 rotate
   } repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/umtri
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l4 len 4 mul def 
   /l16 len 18 mul def 
   /ll l16 .75 sqrt mul def 
   0 l16 rmoveto
   -60 rotate
   3 {ll l4 neg rlineto ll l4 rlineto -120 rotate} repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/dmtri
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l4 len 4 mul def 
   /l16 len 18 mul def 
   /ll l16 .75 sqrt mul def 
   0 l16 neg rmoveto
   60 rotate
   3 {ll l4 rlineto ll l4 neg rlineto 120 rotate} repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/varnok
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l3 len 3 mul def 
   /l8 len 8 mul def 
   /l11 len 11 mul def 
   /l22 len 22 mul def 
   0 l3 rmoveto
   2 {l11 l8 rlineto 0 l22 neg rlineto l11 neg l8 rlineto 180 rotate} repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/dremil
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   90 rotate
   /l3 len 3 mul def 
   /l8 len 8 mul def 
   /l11 len 11 mul def 
   /l22 len 22 mul def 
   0 l3 rmoveto
   2 {l11 l8 rlineto 0 l22 neg rlineto l11 neg l8 rlineto 180 rotate} repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/mpent
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /tan 36 sin 36 cos div def 
   /l16 len 15 mul def 
   /ll l16 36 sin mul def 
   /l4 ll tan mul def 
   0 l16 rmoveto
   -36 rotate
   5 {
     ll l4 neg rlineto
     ll l4 rlineto
     -72 rotate
   } repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/mhex
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l16 len 14 mul def 
   /ll l16 0.5 mul def 
   /l4 ll 1 3 div sqrt mul def 
   0 l16 rmoveto
   -30 rotate
   6 {ll l4 neg rlineto ll l4 rlineto -60 rotate} repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/mmhex
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l16 len 17 mul def 
   /ll l16 0.5 mul def 
   /l4 l16 1 3 div sqrt mul def 
   0 l16 rmoveto
   -30 rotate
   6 {ll l4 neg rlineto ll l4 rlineto -60 rotate} repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/pent
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l16 len 13 mul def 
   /ll l16 2 mul 36 sin mul def 
   0 l16 rmoveto
   -36 rotate
   5 {
     ll 0 rlineto
     -72 rotate
   } repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/hex
  {/gris exch def
   /len exch def 
   /yy exch def  
   /xx exch def 
   gsave
   xx yy moveto
   /l16 len 12 mul def 
   0 l16 rmoveto
   -30 rotate
   6 {
     l16 0 rlineto
     -60 rotate
   } repeat
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
   grestore
  }def

/circle
  {/gris exch def
   /rad exch def 
   /yy exch def  
   /xx exch def 
   xx yy moveto
   /radl rad 12 mul def 
   radl 0 rmoveto
   xx yy radl 0 360 arc
   closepath  
   gsave
    gris setgray fill 
   grestore   
   stroke
  }def
)PS";

// The raw text starts after the newline that opens it.
constexpr std::string_view kPrologText = kText.substr(1);

// Returns the text between the first newline and the second, without either. It is constexpr so
// that the static assertion below can call it during compilation. A text with no newline comes
// back whole, because npos + 1 wraps to 0; a text with one newline gives what comes after it.
constexpr std::string_view second_line(std::string_view text) {
  // Position just past the first newline. The prolog's header line has 23 characters, so its
  // newline is at index 23 and start is 24.
  const std::size_t start = text.find('\n') + 1;
  // The second argument of substr is a length, not an end position, hence the subtraction. With
  // start 24 and the next newline at index 46 it is 22, the length of the placeholder line. A
  // missing newline gives a huge length, which substr cuts to the end of the text.
  return text.substr(start, text.find('\n', start) - start);
}
// Compares contents, not pointers, since the left side is a string_view. An extra line above the
// placeholder, a trailing blank on it or a changed constant in graph stops the build here, so the
// line that the map has to replace cannot drift away from the constant unnoticed.
static_assert(second_line(kPrologText) == graph::kBoundingBoxUnknown);

}  // namespace

// constinit demands initialisation at compile time, so the view is ready even for code that runs
// during the static initialisation of other files. The header's extern declaration gives this
// const object external linkage; without that include it would be local to this file and its users
// would not link. The view owns nothing: it points into a string literal, which lives as long as
// the program.
constinit const std::string_view kMapProlog = kPrologText;
