/*
 * Builds the inline page script from session variables, an optional timer, image preloading and a
 * fixed block of functions whose browser-dependent gaps are filled in. In the page, get sends an
 * action and holds off further ones until its answer arrives, while get3 and the timer poll run
 * beside it. An answer containing "script type=" reloads the page; otherwise one containing "code"
 * goes to chg, which splits it into records at '@' and fields at '$'. For example,
 * code1$msg$Hello@999 puts Hello into the element msg and stops at 999.
 */
#include "webui/clientscript.h"

#include <cstdio>

#include "webui/httprequest.h"
#include "foundation/text.h"

namespace velt {

namespace {

// busy compares this with the time since pstart when get or uploadFile is called during a running
// request. A click after 3 seconds changes just the log line, one after 5 seconds also shows the
// overlay; either click is dropped, not queued.
constexpr int overlayclickms = 4000;  // further clicks show the overlay after this long
// ptimer checks this once a second, so the overlay appears on the first tick past 6000 ms.
// endprocessing hides it again after a failed request too, since send passes on an empty text for
// a status other than 200.
constexpr int overlayselfms = 6000;   // the overlay shows by itself after this long

// The runtime functions; %REQ% is the request constructor, %ADD% the option-adding call.
constexpr const char* functions = R"JS(var pstart=0;var leaving=0;
function newreq(){return %REQ%;}
function logline(t){var e=document.getElementById('browserlog');if(e){e.innerHTML=t;}}
function overlay(on){var e=document.getElementById('disablepage');if(e){e.style.display=on?'block':'none';}}
function ptimer(){if(!processing){processingcnt=0;return;}if(processingcnt>=1){logline('processing request... ('+(processingcnt+1)+' sec)');}if(new Date().getTime()-pstart>%SELF%){overlay(1);}processingcnt++;}
function cleanchars(w){w=String(w);w=w.replace(/&/g,'<ampersand>');w=w.replace(/%/g,'<percent>');w=w.replace(/#/g,'<hash>');w=w.replace(/\|/g,'<pipe>');return w;}
function requrl(w){return 'index.cgi?sessionid='+sessionid+'&w='+w+'&random='+Math.random();}
function send(w,done){var r=newreq();r.open('GET',requrl(w),true);r.onreadystatechange=function(){if(r.readyState==4){done(r.status==200?r.responseText:'');}};r.send(null);return r;}
function endprocessing(){if(processingtimer){clearInterval(processingtimer);processingtimer=0;}processing=0;processingcnt=0;overlay(0);logline('');}
function answer(t){if(leaving){return;}if(t.indexOf('script type=')>=0){window.location.reload();return;}if(t.indexOf('code')>=0){chg(t);}}
function busy(){if(new Date().getTime()-pstart>%CLICK%){overlay(1);}logline('processing request...');}
function startprocessing(){processing=1;processingcnt=0;pstart=new Date().getTime();processingtimer=setInterval(ptimer,1000);}
function get(w){w=cleanchars(w);if(processing){busy();return;}startprocessing();send(w,function(t){endprocessing();answer(t);});}
function get3(w){w=cleanchars(w);send(w,function(t){answer(t);});}
function get3t(w){send(w,function(t){tprocessing=0;answer(t);});}
function getdirect(w,o){w=cleanchars(w);send(w,function(t){var e=document.getElementById(o);if(e){e.innerHTML=t;}});}
function get5(w){if(!processing){get(w);}}
function get2(w){w=encodeURIComponent(cleanchars(w));send(w,function(t){if(t.indexOf('timernow')>=0){get3('timer');}});}
function get4(w0,w01){w0=encodeURIComponent(cleanchars(w0));send(w0,function(t){get(w01);});}
function timer(){if(tprocessing==0){tprocessing=1;get3t('timer');}}
function btnchgimg(e,im){e.style.backgroundImage='url('+im+')';}
function preload(u){var i=new Image();i.src=u;}
function unentity(s){return String(s).split('&#64;').join('@').split('&#36;').join('$');}
function setvar(n,v){window[n]=v;}
function numberor(v){var n=Number(v);return (v!==''&&!isNaN(n))?n:v;}
function chg(txt){var p=txt.indexOf('code');if(p<0){return;}var ar=txt.substring(p+4).split('@');for(var i=0;i<ar.length;i++){var f=ar[i].split('$');var c=parseInt(f[0],10);if(isNaN(c)){continue;}if(c==999){break;}chg1(f,c);}}
function chg1(ar,c){var free=(c==17||c==23||c==25||c==26||c==27||c==31||c==32||c==33||c==35);var e=null;if(!free){e=document.getElementById(ar[1]);if(!e){return;}}
switch(c){
case 1:e.innerHTML=ar[2];break;
case 2:get(ar[1]);break;
case 3:var d=document.createElement('div');d.id=ar[2];e.appendChild(d);break;
case 4:e.style.display='none';break;
case 5:e.style.display='block';break;
case 6:e.onmouseover=null;e.onmousedown=null;e.onmouseout=null;e.onmouseup=null;break;
case 7:preload(ar[2]);e.style.backgroundImage='url('+ar[2]+')';break;
case 8:(function(u){e.onmouseover=function(){btnchgimg(this,u);};})(ar[2]);break;
case 9:(function(u){e.onmouseout=function(){btnchgimg(this,u);};})(ar[2]);break;
case 10:(function(u){e.onmousedown=function(){btnchgimg(this,u);};})(ar[2]);break;
case 11:e.value=unentity(ar[2]);break;
case 12:e.checked=(parseInt(ar[2],10)!=0);break;
case 13:e.style.color=ar[2];break;
case 14:var o=document.createElement('option');o.text=ar[2];o.value=ar[3];%ADD%;break;
case 15:while(e.options.length>0){e.remove(e.options.length-1);}break;
case 16:e.selectedIndex=parseInt(ar[2],10);break;
case 17:var f=document.createElement('iframe');f.style.display='none';f.src=ar[1];document.body.appendChild(f);break;
case 18:if(ar[2]){preload(ar[2]);}e.src=ar[2];e.style.display=(ar[2]=='')?'none':'inline';break;
case 19:e.selectedIndex=-1;break;
case 20:e.disabled=false;break;
case 21:e.style.left=ar[2];break;
case 22:%FOCUS%break;
case 23:leaving=1;if(tvar){clearInterval(tvar);}window.location.href=ar[1];break;
case 24:e.style.width=ar[2];break;
case 25:preload(ar[1]);break;
case 26:window.scrollTo(0,0);break;
case 27:setvar(ar[1],numberor(ar[2]));break;
case 28:e.style.left=ar[2];e.style.top=ar[3];break;
case 29:e.style.width=ar[2];e.style.height=ar[3];break;
case 30:e.style.backgroundColor=ar[2];break;
case 31:setvar(ar[1],unentity(ar[2]));break;
case 32:if(window[ar[1]]){window[ar[1]][ar[2]]=numberor(ar[3]);}break;
case 33:if(window[ar[1]]){window[ar[1]][ar[2]]=unentity(ar[3]);}break;
case 34:e.style.display='inline';break;
case 35:window.scrollTo(0,document.body.scrollHeight);break;
}}
function mvdwn(id){slid=id;}
function mvup(){slid='';}
function gmouseup(){slid='';}
function getscrolly(e){if(window.pageYOffset){return window.pageYOffset;}if(document.body&&document.body.scrollTop){return document.body.scrollTop;}if(document.documentElement&&document.documentElement.scrollTop){return document.documentElement.scrollTop;}return (e&&e.scrollTop)?e.scrollTop:0;}
function getscrollx(e){if(window.pageXOffset){return window.pageXOffset;}if(document.body&&document.body.scrollLeft){return document.body.scrollLeft;}if(document.documentElement&&document.documentElement.scrollLeft){return document.documentElement.scrollLeft;}return (e&&e.scrollLeft)?e.scrollLeft:0;}
function mvslider(ev,id,idp){if(slid!=id){return;}var k=document.getElementById(id);var p=document.getElementById(idp);if(!k||!p){return;}var left=p.getBoundingClientRect().left+getscrollx(p);var x=ev.clientX+getscrollx(p)-left;var w=k.offsetWidth;var pos=Math.round(x-w/2);var max=p.offsetWidth-w-2;if(pos>max){pos=max;}if(pos<2){pos=2;}k.style.left=pos+'px';get3(id+':'+pos);}
function keypress(e){if(keyok){keyok=0;get3('key_'+e.keyCode);}}
function keyup(e){keyok=1;}
function selectedlist(id){var e=document.getElementById(id);var s='';if(!e){return s;}for(var i=0;i<e.options.length;i++){if(e.options[i].selected){s+=i+',';}}return s;}
function getmlistbox(n,id){get2('lbm_'+n+':'+selectedlist(id));}
function getmlistboxdbl(n,id){get('lbmd_'+n+':'+selectedlist(id));}
function uploadFile(fn,id){if(!fn.files||fn.files.length==0){return;}if(processing){busy();return;}var file=fn.files[0];startprocessing();var r=newreq();r.open('POST','index.cgi?sessionid='+sessionid+'&w='+id+'&fn='+encodeURIComponent(cleanchars(fn.value))+'&random='+Math.random(),true);r.onreadystatechange=function(){if(r.readyState==4){endprocessing();answer(r.status==200?r.responseText:'');}};r.send(file);}
function setshape(id,c,v1,v2){var e=document.getElementById('shape_'+id);if(!e){return;}if(c==1){e.style.left=v1+'px';e.style.top=v2+'px';}else if(c==2){e.style.display='block';}else if(c==3){e.style.display='none';}else if(c==4){e.style.width=v1+'px';e.style.height=v2+'px';}else if(c==5){e.style.backgroundColor=v1;}}
function setshapebg(id,v){var e=document.getElementById('shape_'+id);if(e){e.style.backgroundImage='url('+v+')';}}
)JS";

}  // namespace

// The variables written first are globals that the function block reads and changes, so a name
// changed in one part has to change in the other.
std::string clientscript(const clientscriptoptions& o) {
    bool oldie = o.browser == browsermsie;
    std::string s = "<script type=\"text/javascript\" charset=\"UTF-8\">\r\n";
    // sessionid goes between single quotes as it is, so it must not contain a quote, a backslash
    // or a line break. tvar stays 0 without a timer, which tells record 23 that there is nothing
    // to clear before leaving the page. keyok starts at 1 so that the first key press is sent;
    // keyup sets it again, so a held key reports once.
    s += "var sessionid='" + o.sessionid + "';var processing=0;var tprocessing=0;var processingtimer=0;"
         "var processingcnt=0;var slid='';var keyok=1;var tvar=0;\r\n";
    uint32_t interval = o.timerinterval;
    if (interval != 0) {
        // An interval of 5 becomes one poll a second, while 10 is taken as 10 ms. The page's timer
        // function skips a tick while tprocessing is set, so slow answers do not pile up polls.
        if (interval < 10) interval = 1000;
        // timer is declared further down, which works because function declarations are hoisted
        // within one script element. Moving the functions into a later element would break this
        // line.
        s += "tvar=setInterval(timer," + std::to_string(interval) + ");\r\n";
    }
    // Internet Explorer below 7 gets no preloading; for another browser the version number does
    // not matter here.
    if (!(oldie && o.browserversion < 7)) {
        for (size_t i = 0; i < o.cachedimages.size(); ++i) {
            char line[600];
            // The index keeps the variable names apart: cimg0, cimg1 and so on.
            std::snprintf(line, sizeof line, "var cimg%zu=new Image();cimg%zu.src='%s';\r\n", i, i,
                          o.cachedimages[i].c_str());
            s += line;
        }
    }
    // Works on a copy, as the replacements change the text in place. Named markers are used
    // because the script has percent signs of its own, as in cleanchars, which a printf format
    // would misread.
    std::string f = functions;
    // Internet Explorer 6 and older have no native XMLHttpRequest, so their requests use the
    // ActiveX object. send and uploadFile both get their request from newreq and follow this
    // choice.
    str_replace(f, "%REQ%",
               oldie && o.browserversion < 7 ? "new ActiveXObject('Microsoft.XMLHTTP')" : "new XMLHttpRequest()");
    // Both forms append the option at the end of the list; older Internet Explorer does not accept
    // null as the position. The semicolon is already in the template.
    str_replace(f, "%ADD%", oldie && o.browserversion < 8 ? "e.add(o,e.options[null])" : "e.add(o,null)");
    // For Internet Explorer record 22 does nothing. The other text brings its own semicolon, since
    // the marker stands directly before break.
    str_replace(f, "%FOCUS%", oldie ? "" : "e.focus();");
    str_replace(f, "%CLICK%", std::to_string(overlayclickms));
    str_replace(f, "%SELF%", std::to_string(overlayselfms));
    // Applied to f alone: the lines already in s end in CR LF and would get a second CR.
    str_replace(f, "\n", "\r\n");
    s += f;
    // An HTML parser ends the script at the first closing script tag, so neither the functions nor
    // an inserted value may contain one.
    s += "</script>";
    return s;
}

}  // namespace velt
