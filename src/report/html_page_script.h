// The web page's script, the same in every page. It reads the rows' data
// (the JSON of the "data" element, one array a node) and draws only the
// rows in sight and a screen around them, in a scrolling box as high as
// all the rows would be; at millions of rows, where no box may be that
// high, the box keeps a height it may have and a position in it stands for
// the same share of the rows. A click on a column header sorts the data's
// order (figures the largest first, text from A; again: the other way
// round), not rows of the page. A tap or click on a row (or Enter on it), a total, a bar
// or a day shows its exact figures in a panel, as a touch screen has no
// tooltips. Megabytes are rounded as the text report rounds them (an
// exact half to the even digit). A row element that holds the keyboard's
// focus and is given another row hands the focus to the element that now
// draws its row, or lets it go when that row is out of sight, so that Enter
// never shows another node. With the history's trends, each row gets the small trend of
// its node's last days. Names go into the page as text, never as markup.
// Kept apart from the code that writes the page, as a constant.
#pragma once

namespace quorix {

inline constexpr char kHtmlScript[] = R"js(<script>
(function(){"use strict";
var de=document.documentElement,el=document.getElementById("data");if(!el)return;
var D=JSON.parse(el.textContent),N=D.nodes,P=D.periods,k=P.length,n=N.length*k,
st=D.layout==="default"?5:7,kb=D.unit==="Kb",table=document.getElementById("nodes"),body=table.tBodies[0],
sc=document.getElementById("scroll"),heads=Array.prototype.slice.call(table.tHead.rows[0].cells),
cols=heads.map(function(h){return h.className.split(" ")[0].slice(2);}),
te=document.getElementById("trends"),trend=new Map(),detail=document.getElementById("detail"),
order=new Uint32Array(n),keys={},ranks={},pool=[],rh=0,MAX=8e6,queued=false,i;
if(te)JSON.parse(te.textContent).nodes.forEach(function(t){trend.set(t[0],t);});
for(i=0;i<n;i++)order[i]=i;
function node(r){return N[(r/k)|0];}
function addr(x){return x[1]+":"+x[2]+"/"+x[3]+"."+x[4];}
function shown(b){if(kb)return String(Math.floor(b/1024));
var t=b*1000,q=Math.floor(t/1048576),e=t-q*1048576;if(e>524288||(e===524288&&q%2))q++;
return Math.floor(q/1000)+"."+String(1000+q%1000).slice(1);}
function dayOf(t,d){var p=t[1].split("-"),x=new Date(Date.UTC(+p[0],p[1]-1,+p[2]+d));
return isNaN(x)?t[1]+" +"+d:x.toISOString().slice(0,10);}
function days(t){var L=[],m=(t.length-3)/4;for(var d=0;d<m;d++){var o=3+d*4;
L.push(dayOf(t,d)+": "+t[o+2]+" bytes in, "+t[o+3]+" bytes out, "+t[o]+" msgs in, "+t[o+1]+" msgs out"+(t[2].indexOf(d)>=0?" (so far)":""));}
return L;}
function spark(t){var m=(t.length-3)/4,top=1,pi="",po="",d,o,x;
for(d=0;d<m;d++){o=3+d*4;top=Math.max(top,t[o+2],t[o+3]);}
for(d=0;d<m;d++){o=3+d*4;x=(m>1?d*60/(m-1):30).toFixed(1);
pi+=x+","+(19-t[o+2]*18/top).toFixed(1)+" ";po+=x+","+(19-t[o+3]*18/top).toFixed(1)+" ";}
return '<svg viewBox="0 0 60 20" preserveAspectRatio="none" aria-hidden="true"><polyline class="in" points="'+pi+
'"/><polyline class="out" points="'+po+'"/></svg>';}
function makeRow(){var tr=document.createElement("tr");tr.tabIndex=0;
cols.forEach(function(c){var td=document.createElement("td");td.className="c-"+c;tr.appendChild(td);});
body.appendChild(tr);return tr;}
function fill(tr,r,top,odd){tr.style.top=top+"px";tr.className=odd?"o":"";if(tr.r===r)return;tr.r=r;
var x=node(r),s=r%k,o=st+s*4,a=addr(x),c=tr.cells,t;
for(var j=0;j<cols.length;j++){var td=c[j];switch(cols[j]){
case "nm":td.textContent=x[0];td.title=x[0]+" ("+a+")";break;
case "ad":td.textContent=a;break;
case "si":td.textContent=x[6];break;
case "pe":td.textContent=P[s];break;
case "mi":td.textContent=x[o];break;
case "mo":td.textContent=x[o+1];break;
case "bi":td.textContent=shown(x[o+2]);td.title=x[o+2]+" bytes";break;
case "bo":td.textContent=shown(x[o+3]);td.title=x[o+3]+" bytes";break;
case "tr":t=trend.get(a);td.innerHTML=t?spark(t):"";td.title=t?days(t).join("\n"):"";break;}}}
function render(){queued=false;
if(!n){body.style.height="0";return;}
if(!rh){if(!pool.length)pool.push(makeRow());pool[0].r=-1;fill(pool[0],order[0],0,false);rh=pool[0].offsetHeight||30;}
var full=n*rh,H=Math.min(full,MAX),view=innerHeight,y=Math.max(0,sc.scrollTop-body.offsetTop),
vis=Math.ceil(view/rh)+1,pad=Math.ceil(vis/2),at,top;
if(full<=MAX){at=Math.min(n-1,Math.floor(y/rh));top=at*rh;}
else{var f=H>view?Math.min(1,y/(H-view)):0;at=Math.round(f*Math.max(0,n-vis));top=f*Math.max(0,H-vis*rh);}
var first=Math.max(0,at-pad),last=Math.min(n,at+vis+pad),base=top-(at-first)*rh,
fe=document.activeElement,fr=fe&&fe.parentNode===body?fe.r:-1;
body.style.height=H+"px";
for(i=first;i<last;i++)fill(pool[i-first]||(pool[i-first]=makeRow()),order[i],base+(i-first)*rh,i%2===1);
while(pool.length>last-first)body.removeChild(pool.pop());
if(fr>=0)keepFocus(fr);}
function keepFocus(r){var h=null;pool.forEach(function(tr){if(tr.r===r)h=tr;});
if(h){if(h!==document.activeElement)h.focus({preventScroll:true});}
else if(document.activeElement&&document.activeElement.parentNode===body)document.activeElement.blur();}
function queue(){if(!queued){queued=true;requestAnimationFrame(render);}}
function rankOf(c){if(ranks[c])return ranks[c];var m=N.length,ix=new Array(m),q=new Uint32Array(m),cmp;
for(i=0;i<m;i++)ix[i]=i;
if(c==="nm"){var co=new Intl.Collator();cmp=function(a,b){return co.compare(N[a][0],N[b][0])||a-b;};}
else cmp=function(a,b){var x=N[a],y=N[b];return x[1]-y[1]||x[2]-y[2]||x[3]-y[3]||x[4]-y[4]||a-b;};
ix.sort(cmp);for(i=0;i<m;i++)q[ix[i]]=i;return ranks[c]=q;}
function keyOf(c){if(keys[c])return keys[c];var a=new Float64Array(n),r,q,j;
if(c==="nm"||c==="ad"){q=rankOf(c);for(r=0;r<n;r++)a[r]=q[(r/k)|0];}
else if(c==="si"){for(r=0;r<n;r++)a[r]=node(r)[5];}
else if(c==="pe"){for(r=0;r<n;r++)a[r]=r%k;}
else{j={mi:0,mo:1,bi:2,bo:3}[c];for(r=0;r<n;r++)a[r]=node(r)[st+(r%k)*4+j];}
return keys[c]=a;}
function sortBy(h,c){var cur=h.getAttribute("aria-sort"),down=cur?cur==="ascending":h.classList.contains("n");
heads.forEach(function(o){o.removeAttribute("aria-sort");});
h.setAttribute("aria-sort",down?"descending":"ascending");
var a=keyOf(c),d=down?-1:1;order.sort(function(x,y){return (a[x]-a[y])*d||x-y;});
pool.forEach(function(tr){tr.r=-1;});sc.scrollTop=0;render();}
function show(title,lines){detail.textContent="";var h=document.createElement("h3");h.textContent=title;detail.appendChild(h);
lines.forEach(function(l){var p=document.createElement("div");p.textContent=l;detail.appendChild(p);});
var b=document.createElement("button");b.type="button";b.textContent="Close";b.addEventListener("click",hide);
detail.appendChild(b);detail.hidden=false;}
function hide(){detail.hidden=true;}
function showRow(r){var x=node(r),s=r%k,o=st+s*4,a=addr(x),t=trend.get(a),u=" "+D.unit,
L=[a+" \u00b7 "+P[s]];if(st===7)L.push("since "+x[6]);
L.push("msgs in "+x[o]+", out "+x[o+1]);
L.push("bytes in "+x[o+2]+" ("+shown(x[o+2])+u+")");L.push("bytes out "+x[o+3]+" ("+shown(x[o+3])+u+")");
if(t){L.push("the last days:");L=L.concat(days(t));}
show(x[0],L);}
heads.forEach(function(h,j){var c=cols[j];if(c==="tr")return;h.tabIndex=0;
h.addEventListener("click",function(){sortBy(h,c);});
h.addEventListener("keydown",function(e){if(e.key==="Enter"||e.key===" "){e.preventDefault();sortBy(h,c);}});});
body.addEventListener("click",function(e){var tr=e.target.closest("tr");if(tr&&tr.r>=0)showRow(tr.r);});
body.addEventListener("keydown",function(e){var tr=e.target.closest("tr");if(e.key==="Enter"&&tr&&tr.r>=0)showRow(tr.r);});
document.addEventListener("click",function(e){var t=e.target.closest(".sum tbody tr,#chart li,#days .day");
if(t)show("",t.title.split("\n"));});
document.addEventListener("keydown",function(e){if(e.key==="Escape")hide();});
body.textContent="";de.classList.add("js");
sc.addEventListener("scroll",queue,{passive:true});
addEventListener("resize",function(){rh=0;queue();});
render();})();
</script>
)js";

}  // namespace quorix
