<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CleaningJob</name>
    <message>
        <source>its output would be the file itself; name another folder under “Cleaned file”</source>
        <translation>его результат был бы им самим; укажите другую папку в поле «Очищенный файл»</translation>
    </message>
    <message>
        <source>its output would be %1, one of the files to clean</source>
        <translation>его результат был бы файлом %1, одним из очищаемых</translation>
    </message>
    <message>
        <source>its output %1 is the output of %2, cleaned before it</source>
        <translation>его результат %1 — это результат файла %2, очищенного раньше</translation>
    </message>
    <message>
        <source>it is an input</source>
        <translation>это один из входных файлов</translation>
    </message>
    <message>
        <source>it is the header file</source>
        <translation>это файл заголовков</translation>
    </message>
    <message>
        <source>written already by this command</source>
        <translation>уже записан этой командой</translation>
    </message>
</context>
<context>
    <name>ErrorText</name>
    <message>
        <source>Cannot open file %1</source>
        <translation>Не удаётся открыть файл %1</translation>
    </message>
    <message>
        <source>Cannot open file %1: %2</source>
        <translation>Не удаётся открыть файл %1: %2</translation>
    </message>
    <message>
        <source>Cannot create file %1</source>
        <translation>Не удаётся создать файл %1</translation>
    </message>
    <message>
        <source>Cannot create file %1: %2</source>
        <translation>Не удаётся создать файл %1: %2</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Ошибка чтения потока</translation>
    </message>
    <message>
        <source>Stream read error: %1</source>
        <translation>Ошибка чтения потока: %1</translation>
    </message>
    <message>
        <source>Stream read error: %1 was changed by another program</source>
        <translation>Ошибка чтения потока: файл %1 изменён другой программой</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Ошибка записи потока</translation>
    </message>
    <message>
        <source>Stream write error: %1</source>
        <translation>Ошибка записи потока: %1</translation>
    </message>
    <message>
        <source>Text exceeds memo capacity</source>
        <translation>Текст превышает ёмкость поля</translation>
    </message>
    <message>
        <source>Out of memory: %1</source>
        <translation>Не хватает памяти: %1</translation>
    </message>
</context>
<context>
    <name>HelpDialogs</name>
    <message>
        <source>Vendrik manual</source>
        <translation>Руководство по Vendrik</translation>
    </message>
    <message>
        <source>About Vendrik</source>
        <translation>О программе Vendrik</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Vendrik %1&lt;/h3&gt;&lt;p&gt;Cleans HTML files saved by office programs of formatting clutter.&lt;/p&gt;&lt;p&gt;Licence: %2&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;https://vendrik.org&quot;&gt;vendrik.org&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Vendrik %1&lt;/h3&gt;&lt;p&gt;Очищает файлы HTML, сохранённые офисными программами, от мусора оформления.&lt;/p&gt;&lt;p&gt;Лицензия: %2&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;https://vendrik.org&quot;&gt;vendrik.org&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Cleaning a file&lt;/h3&gt;&lt;p&gt;Choose a file with the folder button or &lt;b&gt;File &amp;gt; Open&lt;/b&gt; (Ctrl+O), or drop .htm and .html files on the window. Each line of the input is copied to the cleaned file with every garbage header of the list, and its value, taken out once.&lt;/p&gt;&lt;p&gt;The cleaned file is named under &lt;b&gt;Cleaned file&lt;/b&gt;; a name without a folder goes to %1. Several files at once (&lt;b&gt;Open several&lt;/b&gt;, or several dropped) each go to the folder of that name under their own names, and a list then shows what became of each. &lt;b&gt;Stop&lt;/b&gt; (or Esc) in the progress window stops a run: the old output stays as it was. Files dropped with the pages that are not pages are left as they are.&lt;/p&gt;&lt;h3&gt;The header list&lt;/h3&gt;&lt;p&gt;One header per line, kept in %2. What a header removes with it:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;code&gt;name=&quot;&lt;/code&gt; up to the next &quot;, &lt;code&gt;name=&apos;&lt;/code&gt; up to the next &apos;&lt;/li&gt;&lt;li&gt;&lt;code&gt;name=&lt;/code&gt; up to &apos;, &quot; or a space (with &lt;b&gt;Keep line ends&lt;/b&gt;, an unquoted value ends as in HTML: at a space, a tab or &amp;gt;, and at the end of its line at the latest)&lt;/li&gt;&lt;li&gt;&lt;code&gt;&amp;lt;name&lt;/code&gt; up to &amp;gt;&lt;/li&gt;&lt;li&gt;&lt;code&gt;start...end&lt;/code&gt; (a block entry) from &lt;i&gt;start&lt;/i&gt; to the next &lt;i&gt;end&lt;/i&gt;, across lines: &lt;code&gt;&amp;lt;!--...--&amp;gt;&lt;/code&gt; removes whole comments&lt;/li&gt;&lt;li&gt;anything else: just the text itself&lt;/li&gt;&lt;/ul&gt;&lt;h3&gt;Cleaning completely&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Rules &amp;gt; Recommended list, both modes&lt;/b&gt; removes comments and style sheets whole, and what only the office program reads (links to its files, the tags naming it, its XML name spaces, fonts), and ticks both boxes: &lt;b&gt;Keep line ends&lt;/b&gt; cleans files whose lines end in LF alone line by line, keeps each line&apos;s end and leaves tags tidy (&lt;code&gt;&amp;lt;p class=&quot;x&quot;&amp;gt;&lt;/code&gt; becomes &lt;code&gt;&amp;lt;p&amp;gt;&lt;/code&gt;), and &lt;b&gt;Repeat&lt;/b&gt; cleans until nothing is left. Together they keep the page reading as before.&lt;/p&gt;&lt;p&gt;For many files or scripts, use the command &lt;code&gt;vendrik-clean&lt;/code&gt;.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Очистка файла&lt;/h3&gt;&lt;p&gt;Выберите файл кнопкой с папкой или командой &lt;b&gt;Файл &amp;gt; Открыть&lt;/b&gt; (Ctrl+O) либо перетащите файлы .htm и .html в окно. Каждая строка входного файла копируется в очищенный файл, и из неё один раз удаляется каждый заголовок мусора из списка вместе со своим значением.&lt;/p&gt;&lt;p&gt;Имя очищенного файла задаётся в поле &lt;b&gt;Очищенный файл&lt;/b&gt;; файл с именем без папки сохраняется в %1. Несколько файлов сразу (&lt;b&gt;Открыть несколько&lt;/b&gt; или перетаскивание нескольких файлов) сохраняются в папку из этого имени, каждый под своим именем, а затем список показывает, что стало с каждым из них. &lt;b&gt;Остановить&lt;/b&gt; (или Esc) в окне «Градусник процесса» останавливает очистку: прежний выходной файл остаётся как был. Перетащенные вместе со страницами файлы, которые не являются страницами, остаются как есть.&lt;/p&gt;&lt;h3&gt;Список заголовков&lt;/h3&gt;&lt;p&gt;По одному заголовку в строке; список хранится в %2. Что заголовок удаляет вместе с собой:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;code&gt;имя=&quot;&lt;/code&gt; — до следующего символа &quot;, &lt;code&gt;имя=&apos;&lt;/code&gt; — до следующего символа &apos;&lt;/li&gt;&lt;li&gt;&lt;code&gt;имя=&lt;/code&gt; — до символа &apos;, &quot; или пробела (с флажком &lt;b&gt;Сохранять концы строк&lt;/b&gt; значение без кавычек заканчивается, как в HTML: на пробеле, табуляции или &amp;gt;, и не позже конца своей строки)&lt;/li&gt;&lt;li&gt;&lt;code&gt;&amp;lt;имя&lt;/code&gt; — до символа &amp;gt;&lt;/li&gt;&lt;li&gt;&lt;code&gt;начало...конец&lt;/code&gt; (запись блока) — от &lt;i&gt;начала&lt;/i&gt; до ближайшего &lt;i&gt;конца&lt;/i&gt;, даже через несколько строк: &lt;code&gt;&amp;lt;!--...--&amp;gt;&lt;/code&gt; удаляет комментарии целиком&lt;/li&gt;&lt;li&gt;всё остальное — только сам этот текст&lt;/li&gt;&lt;/ul&gt;&lt;h3&gt;Полная очистка&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Правила &amp;gt; Рекомендуемый список, оба режима&lt;/b&gt; удаляет комментарии и таблицы стилей целиком, а также то, что читает только офисная программа (ссылки на её файлы, теги с её названием, её пространства имён XML, шрифты), и отмечает оба флажка: &lt;b&gt;Сохранять концы строк&lt;/b&gt; очищает файлы, строки которых заканчиваются одним LF, построчно, сохраняет конец каждой строки и оставляет теги аккуратными (&lt;code&gt;&amp;lt;p class=&quot;x&quot;&amp;gt;&lt;/code&gt; становится &lt;code&gt;&amp;lt;p&amp;gt;&lt;/code&gt;), а &lt;b&gt;Повторять&lt;/b&gt; очищает, пока ничего не останется. Вместе они сохраняют страницу такой, какой она читалась прежде.&lt;/p&gt;&lt;p&gt;Для множества файлов или для сценариев используйте команду &lt;code&gt;vendrik-clean&lt;/code&gt;.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>Web pages (*.htm *.html)</source>
        <translation>Веб-страницы (*.htm *.html)</translation>
    </message>
    <message>
        <source>Open several files</source>
        <translation>Открыть несколько файлов</translation>
    </message>
</context>
<context>
    <name>RunSummary</name>
    <message>
        <source>Keep line ends (LF, CR LF, CR)</source>
        <translation>Сохранять концы строк (LF, CR LF, CR)</translation>
    </message>
    <message>
        <source>Repeat while there is something to remove</source>
        <translation>Повторять, пока есть что удалять</translation>
    </message>
    <message>
        <source>Removed %1, left %2</source>
        <translation>Удалено %1, осталось %2</translation>
    </message>
    <message>
        <source>Keep line ends</source>
        <translation>Сохранять концы строк</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Повторять</translation>
    </message>
    <message>
        <source>Removed %1, left %2: tick “%3” to remove the rest</source>
        <translation>Удалено %1, осталось %2: отметьте «%3», чтобы удалить остальное</translation>
    </message>
    <message>
        <source>Removed %1, left %2: tick “%3” and “%4” to remove the rest</source>
        <translation>Удалено %1, осталось %2: отметьте «%3» и «%4», чтобы удалить остальное</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>Заголовок</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>Удалено</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Осталось</translation>
    </message>
    <message>
        <source>Passes: %1</source>
        <translation>Проходов: %1</translation>
    </message>
    <message>
        <source>Bytes: %1 in, %2 out</source>
        <translation>Байтов: %1 на входе, %2 на выходе</translation>
    </message>
    <message>
        <source>double quote</source>
        <translation>двойной кавычки</translation>
    </message>
    <message>
        <source>single quote</source>
        <translation>одинарной кавычки</translation>
    </message>
    <message>
        <source>space</source>
        <translation>пробела</translation>
    </message>
    <message>
        <source>The value of “%1” on line %2 does not end: no %3 follows it, so everything after it was dropped.</source>
        <translation>Значение «%1» в строке %2 не заканчивается: за ним нет %3, поэтому всё после него отброшено.</translation>
    </message>
    <message>
        <source>; 1 block does not end (line %1)</source>
        <translation>; 1 блок не заканчивается (строка %1)</translation>
    </message>
    <message>
        <source>; 1 value does not end (line %1)</source>
        <translation>; 1 значение не заканчивается (строка %1)</translation>
    </message>
    <message numerus="yes">
        <source>; %n blocks do not end (lines %1)</source>
        <translation>
            <numerusform>; %n блок не заканчивается (строки %1)</numerusform>
            <numerusform>; %n блока не заканчиваются (строки %1)</numerusform>
            <numerusform>; %n блоков не заканчиваются (строки %1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>; %n values do not end (lines %1)</source>
        <translation>
            <numerusform>; %n значение не заканчивается (строки %1)</numerusform>
            <numerusform>; %n значения не заканчиваются (строки %1)</numerusform>
            <numerusform>; %n значений не заканчиваются (строки %1)</numerusform>
        </translation>
    </message>
    <message>
        <source>Everything after these was dropped:</source>
        <translation>Всё после них отброшено:</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Строка</translation>
    </message>
    <message>
        <source>Missing end</source>
        <translation>Недостающий конец</translation>
    </message>
    <message>
        <source>“%1”</source>
        <comment>a literal end in a sentence</comment>
        <translation>«%1»</translation>
    </message>
    <message>
        <source>double quote</source>
        <comment>table cell</comment>
        <translation>двойная кавычка</translation>
    </message>
    <message>
        <source>single quote</source>
        <comment>table cell</comment>
        <translation>одинарная кавычка</translation>
    </message>
    <message>
        <source>space</source>
        <comment>table cell</comment>
        <translation>пробел</translation>
    </message>
    <message>
        <source>The block “%1” on line %2 does not end: no %3 follows its start, so everything after it was dropped.</source>
        <translation>Блок «%1» в строке %2 не заканчивается: после его начала нет %3, поэтому всё после него отброшено.</translation>
    </message>
    <message>
        <source>A browser hides the page from line %1. </source>
        <translation>Браузер скрывает страницу начиная со строки %1. </translation>
    </message>
    <message>
        <source>a comment (“&lt;!--”)</source>
        <translation>комментарий («&lt;!--»)</translation>
    </message>
    <message>
        <source>a declaration (“&lt;!” or “&lt;?”)</source>
        <translation>объявление («&lt;!» или «&lt;?»)</translation>
    </message>
    <message>
        <source>a tag (“&lt;”)</source>
        <translation>тег («&lt;»)</translation>
    </message>
    <message>
        <source>a style sheet (“&lt;style&gt;”)</source>
        <translation>таблица стилей («&lt;style&gt;»)</translation>
    </message>
    <message>
        <source>a script (“&lt;script&gt;”)</source>
        <translation>сценарий («&lt;script&gt;»)</translation>
    </message>
    <message>
        <source>a title (“&lt;title&gt;”)</source>
        <translation>заголовок («&lt;title&gt;»)</translation>
    </message>
    <message>
        <source>a text box (“&lt;textarea&gt;”)</source>
        <translation>текстовое поле («&lt;textarea&gt;»)</translation>
    </message>
    <message>
        <source>The cleaned page opens %1 on line %2 and nothing closes it, so a browser shows the rest of the page as text in a box.</source>
        <translation>В строке %2 очищенной страницы открывается %1, а закрытия нет, поэтому браузер показывает остаток страницы как текст в поле.</translation>
    </message>
    <message>
        <source>The cleaned page opens %1 on line %2 and nothing closes it, so a browser shows nothing of the page from there on.</source>
        <translation>В строке %2 очищенной страницы открывается %1, а закрытия нет, поэтому браузер не показывает ничего из страницы начиная с этого места.</translation>
    </message>
    <message>
        <source>Clean it again with Rules &gt; Recommended list, both modes, which also ticks “%1” and “%2”.</source>
        <translation>Очистите файл снова командой «Правила &gt; Рекомендуемый список, оба режима»: она также отмечает «%1» и «%2».</translation>
    </message>
    <message>
        <source>A browser hides lines %1 to %2 of the page. </source>
        <translation>Браузер скрывает строки страницы с %1 по %2. </translation>
    </message>
    <message>
        <source>The cleaned page opens a comment (“&lt;!--”) on line %1 with the start of another inside it, so it runs on to line %2, and a browser shows nothing of the page up to there.</source>
        <translation>В строке %1 очищенной страницы открывается комментарий («&lt;!--»), внутри которого начинается другой, поэтому он тянется до строки %2, и браузер не показывает ничего из страницы до этого места.</translation>
    </message>
    <message>
        <source>The cleaned file is in place, but its folder could not be flushed to disk (%1). A power cut now could still bring back the old file.</source>
        <translation>Очищенный файл на месте, но его папку не удалось сбросить на диск (%1). Если сейчас пропадёт питание, может вернуться старый файл.</translation>
    </message>
    <message numerus="yes">
        <source>; repeating stopped at %n passes, headers left from line %1</source>
        <translation>
            <numerusform>; повторение остановлено после %n прохода, заголовки остались начиная со строки %1</numerusform>
            <numerusform>; повторение остановлено после %n проходов, заголовки остались начиная со строки %1</numerusform>
            <numerusform>; повторение остановлено после %n проходов, заголовки остались начиная со строки %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Repeating stopped after %1 passes, the most it makes: line %2 of the cleaned page still holds a garbage header, and %n lines in all do. Clean the cleaned page again to remove the rest.</source>
        <translation>
            <numerusform>Повторение остановлено после %1 проходов, больше оно не делает: строка %2 очищенной страницы ещё содержит мусорный заголовок, а всего таких строк %n. Очистите очищенную страницу ещё раз, чтобы удалить остальное.</numerusform>
            <numerusform>Повторение остановлено после %1 проходов, больше оно не делает: строка %2 очищенной страницы ещё содержит мусорный заголовок, а всего таких строк %n. Очистите очищенную страницу ещё раз, чтобы удалить остальное.</numerusform>
            <numerusform>Повторение остановлено после %1 проходов, больше оно не делает: строка %2 очищенной страницы ещё содержит мусорный заголовок, а всего таких строк %n. Очистите очищенную страницу ещё раз, чтобы удалить остальное.</numerusform>
        </translation>
    </message>
    <message>
        <source>Repeating stopped after %1 passes, the most it makes: line %2 of the cleaned page still holds a garbage header. Clean the cleaned page again to remove it.</source>
        <translation>Повторение остановлено после %1 проходов, больше оно не делает: строка %2 очищенной страницы ещё содержит мусорный заголовок. Очистите очищенную страницу ещё раз, чтобы удалить его.</translation>
    </message>
    <message>
        <source>A browser would show less text of the cleaned page than of the original, from line %1 of the original (line %2 of the cleaned page) on.</source>
        <translation>Браузер показал бы в очищенной странице меньше текста, чем в исходной, начиная со строки %1 исходной страницы (строки %2 очищенной).</translation>
    </message>
    <message>
        <source>A browser would show text of the cleaned page that it does not show of the original, from line %1 of the original (line %2 of the cleaned page) on.</source>
        <translation>Браузер показал бы в очищенной странице текст, которого не показывает в исходной, начиная со строки %1 исходной страницы (строки %2 очищенной).</translation>
    </message>
    <message>
        <source>A browser would show other text of the cleaned page than of the original, from line %1 of the original (line %2 of the cleaned page) on.</source>
        <translation>Браузер показал бы в очищенной странице другой текст, чем в исходной, начиная со строки %1 исходной страницы (строки %2 очищенной).</translation>
    </message>
    <message>
        <source>There the original shows “%1”, and the cleaned page nothing.</source>
        <translation>Там исходная страница показывает «%1», а очищенная — ничего.</translation>
    </message>
    <message>
        <source>There the cleaned page shows “%1”, and the original nothing.</source>
        <translation>Там очищенная страница показывает «%1», а исходная — ничего.</translation>
    </message>
    <message>
        <source>There the original shows “%1”, and the cleaned page “%2”.</source>
        <translation>Там исходная страница показывает «%1», а очищенная — «%2».</translation>
    </message>
</context>
<context>
    <name>TBatchResults</name>
    <message>
        <source>Files cleaned</source>
        <translation>Очищенные файлы</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>Удалено</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Осталось</translation>
    </message>
    <message>
        <source>Bytes in</source>
        <translation>Байтов на входе</translation>
    </message>
    <message>
        <source>Bytes out</source>
        <translation>Байтов на выходе</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Результат</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Показать в папке</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Ошибка: %1</translation>
    </message>
    <message>
        <source>Not cleaned: %1</source>
        <translation>Не очищен: %1</translation>
    </message>
    <message>
        <source>Not done: the run was stopped</source>
        <translation>Не обработан: очистка остановлена</translation>
    </message>
    <message numerus="yes">
        <source>%n not cleaned</source>
        <translation>
            <numerusform>%n не очищен</numerusform>
            <numerusform>%n не очищены</numerusform>
            <numerusform>%n не очищено</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not done</source>
        <translation>
            <numerusform>%n не обработан</numerusform>
            <numerusform>%n не обработаны</numerusform>
            <numerusform>%n не обработано</numerusform>
        </translation>
    </message>
    <message>
        <source>Cleaned</source>
        <translation>Очищен</translation>
    </message>
    <message>
        <source>1 file cleaned into %1</source>
        <translation>1 файл очищен в папку %1</translation>
    </message>
    <message>
        <source>No file cleaned</source>
        <translation>Ни один файл не очищен</translation>
    </message>
    <message numerus="yes">
        <source>%n files cleaned into %1</source>
        <translation>
            <numerusform>%n файл очищен в папку %1</numerusform>
            <numerusform>%n файла очищены в папку %1</numerusform>
            <numerusform>%n файлов очищено в папку %1</numerusform>
        </translation>
    </message>
    <message>
        <source>%1
cleaned into %2</source>
        <translation>%1
очищен в файл %2</translation>
    </message>
    <message>
        <source>Not put in place: the old output is as it was</source>
        <translation>Не сохранён: прежний выходной файл остался как был</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Clean these &amp;completely</source>
        <translation>Очистить их &amp;полностью</translation>
    </message>
    <message>
        <source>Cleans the files that a browser would show otherwise again, with Rules &gt; Recommended list and both boxes ticked; Rules &gt; Undo brings back your list</source>
        <translation>Очищает заново файлы, которые браузер показал бы иначе, с рекомендуемым списком («Правила &gt; Рекомендуемый список») и обоими флажками; «Правила &gt; Отменить» возвращает ваш список</translation>
    </message>
    <message>
        <source>a browser hides lines %1 to %2</source>
        <translation>браузер скрывает строки с %1 по %2</translation>
    </message>
    <message>
        <source>a browser hides the page from line %1</source>
        <translation>браузер скрывает страницу начиная со строки %1</translation>
    </message>
    <message>
        <source>a browser shows less text from line %1 of the original</source>
        <translation>браузер показывает меньше текста начиная со строки %1 исходной страницы</translation>
    </message>
    <message>
        <source>a browser shows more text from line %1 of the original</source>
        <translation>браузер показывает больше текста начиная со строки %1 исходной страницы</translation>
    </message>
    <message>
        <source>a browser shows other text from line %1 of the original</source>
        <translation>браузер показывает другой текст начиная со строки %1 исходной страницы</translation>
    </message>
    <message>
        <source>its text was not compared from line %1 of the original on</source>
        <translation>его текст не сравнивался начиная со строки %1 исходной страницы</translation>
    </message>
    <message>
        <source>headers left from line %1: repeating stopped at %2 passes</source>
        <translation>заголовки остались начиная со строки %1: повторение остановлено после %2 проходов</translation>
    </message>
    <message>
        <source>its folder could not be flushed to disk: %1</source>
        <translation>его папку не удалось сбросить на диск: %1</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Vendrik v.%1 (Cleaning HTML files of garbage)</source>
        <translation>Vendrik v.%1 (Очистка файлов Html от мусора)</translation>
    </message>
    <message>
        <source>Clean HTML without office clutter</source>
        <translation>Чистый HTML без офисного мусора</translation>
    </message>
    <message>
        <source>Choose the file to clean (%1)</source>
        <translation>Выбрать файл для очистки (%1)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Открыть...</translation>
    </message>
    <message>
        <source>Open &amp;several...</source>
        <translation>Открыть &amp;несколько...</translation>
    </message>
    <message>
        <source>&amp;Recent files</source>
        <translation>Недавние &amp;файлы</translation>
    </message>
    <message>
        <source>Show output in &amp;folder</source>
        <translation>&amp;Показать результат в папке</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Выход</translation>
    </message>
    <message>
        <source>&amp;Rules</source>
        <translation>&amp;Правила</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Отменить</translation>
    </message>
    <message>
        <source>Re&amp;commended list, both modes</source>
        <translation>&amp;Рекомендуемый список, оба режима</translation>
    </message>
    <message>
        <source>Replaces the list with the recommended one and ticks both boxes, which together clean a page completely and keep it reading as before</source>
        <translation>Заменяет список рекомендуемым и отмечает оба флажка: вместе они очищают страницу полностью, а читается она как прежде</translation>
    </message>
    <message>
        <source>C&amp;lassic list (twelve headers)</source>
        <translation>&amp;Классический список (двенадцать заголовков)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>&amp;Manual</source>
        <translation>&amp;Руководство</translation>
    </message>
    <message>
        <source>&amp;About Vendrik</source>
        <translation>&amp;О программе Vendrik</translation>
    </message>
    <message>
        <source>One header per line, kept in %1</source>
        <translation>По одному заголовку в строке; список хранится в %1</translation>
    </message>
    <message>
        <source>Parameters:
name=&quot; removes up to &quot;
name=&apos; up to &apos;
name= up to &apos;, &quot; or a space
&lt;name removes up to &gt;
name - removes just the name
start...end removes a block</source>
        <translation>Параметры:
имя=&quot; удаление до символа &quot;
имя=&apos; до символа &apos;
имя= до символов &apos;, &quot;, пробел
&lt;имя удаление до символа &gt;
имя - удаление всех
начало...конец удаление блока</translation>
    </message>
    <message>
        <source>Opens the cleaned file in the default browser</source>
        <translation>Открывает очищенный файл в браузере по умолчанию</translation>
    </message>
    <message>
        <source>Opens the folder of the cleaned file</source>
        <translation>Открывает папку очищенного файла</translation>
    </message>
    <message>
        <source>The header list was not saved. “Close without saving” ends the program and the list as the editor shows it is lost; %1 keeps what it held before. “OK” keeps the window open, so that you can copy the list or free the file first.</source>
        <translation>Список заголовков не сохранён. «Закрыть без сохранения» завершает программу, и список в том виде, в каком его показывает редактор, будет потерян; в %1 останется то, что было в нём раньше. «OK» оставляет окно открытым, чтобы вы могли сначала скопировать список или освободить файл.</translation>
    </message>
    <message>
        <source>Close without saving</source>
        <translation>Закрыть без сохранения</translation>
    </message>
    <message>
        <source>Only .htm and .html files are cleaned; this file is left as it is:</source>
        <translation>Очищаются только файлы .htm и .html; этот файл оставлен без изменений:</translation>
    </message>
    <message numerus="yes">
        <source>Only .htm and .html files are cleaned; these %n files are left as they are:</source>
        <translation>
            <numerusform>Очищаются только файлы .htm и .html; без изменений оставлен %n файл:</numerusform>
            <numerusform>Очищаются только файлы .htm и .html; без изменений оставлены %n файла:</numerusform>
            <numerusform>Очищаются только файлы .htm и .html; без изменений оставлено %n файлов:</numerusform>
        </translation>
    </message>
    <message>
        <source>Stopped: %1 is as it was before the run</source>
        <translation>Остановлено: файл %1 остался таким, каким был до очистки</translation>
    </message>
    <message>
        <source>Cleaned file: %1</source>
        <translation>Очищенный файл: %1</translation>
    </message>
    <message>
        <source>Type the name of the cleaned file; a name without a folder goes to %1</source>
        <translation>Введите имя очищенного файла; файл с именем без папки сохраняется в %1</translation>
    </message>
    <message>
        <source>The cleaned file goes to %1; when several files are cleaned, each goes to %2 under its own name</source>
        <translation>Очищенный файл сохраняется как %1; при очистке нескольких файлов каждый сохраняется в %2 под своим именем</translation>
    </message>
    <message>
        <source>The cleaned file goes to %1</source>
        <translation>Очищенный файл сохраняется как %1</translation>
    </message>
    <message>
        <source>Type the name of the cleaned file under “Cleaned file”</source>
        <translation>Введите имя очищенного файла в поле «Очищенный файл»</translation>
    </message>
    <message>
        <source>Tip: Rules &gt; Recommended list cleans completely</source>
        <translation>Совет: «Правила &gt; Рекомендуемый список» очищает полностью</translation>
    </message>
    <message>
        <source>%1 was changed by another program while the list was open here.</source>
        <translation>Файл %1 был изменён другой программой, пока список был открыт здесь.</translation>
    </message>
    <message>
        <source>“Replace” saves the list as the editor shows it, after copying the file to %1. “Keep the file” closes without saving the list. “Cancel” keeps the window open.</source>
        <translation>«Заменить» сохраняет список в том виде, в каком его показывает редактор, скопировав сначала файл в %1. «Оставить файл» закрывает окно, не сохраняя список. «Отмена» оставляет окно открытым.</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Заменить</translation>
    </message>
    <message>
        <source>Keep the file</source>
        <translation>Оставить файл</translation>
    </message>
    <message>
        <source>Not put in place: %1 is as it was before the run</source>
        <translation>Не сохранено: файл %1 остался таким, каким был до очистки</translation>
    </message>
    <message>
        <source>The cleaned page is not in place yet: %1 is as it was.</source>
        <translation>Очищенная страница ещё не сохранена: файл %1 остался как был.</translation>
    </message>
    <message>
        <source>Clean &amp;completely instead</source>
        <translation>&amp;Очистить полностью</translation>
    </message>
    <message>
        <source>Cleans the page again with Rules &gt; Recommended list and both boxes ticked; Rules &gt; Undo brings back your list</source>
        <translation>Очищает страницу заново с рекомендуемым списком («Правила &gt; Рекомендуемый список») и обоими флажками; «Правила &gt; Отменить» возвращает ваш список</translation>
    </message>
    <message>
        <source>&amp;Keep this result</source>
        <translation>О&amp;ставить этот результат</translation>
    </message>
    <message>
        <source>Each file would be cleaned into itself: choose a folder for the cleaned files</source>
        <translation>Каждый файл был бы очищен сам в себя: выберите папку для очищенных файлов</translation>
    </message>
    <message>
        <source>Clean into this folder</source>
        <translation>Очистить в эту папку</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>и ещё %n</numerusform>
            <numerusform>и ещё %n</numerusform>
            <numerusform>и ещё %n</numerusform>
        </translation>
    </message>
    <message>
        <source>A cleaned file would replace a file that exists:</source>
        <translation>Очищенный файл заменил бы существующий файл:</translation>
    </message>
    <message numerus="yes">
        <source>%n cleaned files would replace files that exist:</source>
        <translation>
            <numerusform>%n очищенный файл заменил бы существующий файл:</numerusform>
            <numerusform>%n очищенных файла заменили бы существующие файлы:</numerusform>
            <numerusform>%n очищенных файлов заменили бы существующие файлы:</numerusform>
        </translation>
    </message>
    <message>
        <source>Replace it with the cleaned page?</source>
        <translation>Заменить его очищенной страницей?</translation>
    </message>
    <message>
        <source>Replace them with the cleaned pages?</source>
        <translation>Заменить их очищенными страницами?</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Заменить</translation>
    </message>
    <message>
        <source>&amp;Skip it</source>
        <translation>&amp;Пропустить его</translation>
    </message>
    <message>
        <source>&amp;Skip these</source>
        <translation>&amp;Пропустить их</translation>
    </message>
    <message>
        <source>%1 exists, and you chose to skip it</source>
        <translation>файл %1 существует, и вы решили его пропустить</translation>
    </message>
    <message>
        <source>&amp;Choose a file to clean of garbage</source>
        <translation>&amp;Выберите файл для очистки от мусора</translation>
    </message>
    <message>
        <source>Choose the file to clean</source>
        <translation>Выбрать файл для очистки</translation>
    </message>
    <message>
        <source>Clea&amp;ned file</source>
        <translation>&amp;Очищенный файл</translation>
    </message>
    <message>
        <source>&amp;Garbage headers</source>
        <translation>&amp;Заголовок мусора</translation>
    </message>
    <message>
        <source>&amp;Parameters</source>
        <translation>Пара&amp;метры</translation>
    </message>
    <message>
        <source>&amp;Keep line ends (LF, CR LF, CR)</source>
        <translation>Сохранять &amp;концы строк (LF, CR LF, CR)</translation>
    </message>
    <message>
        <source>Repe&amp;at while there is something to remove</source>
        <translation>Повторять, пока есть что &amp;удалять</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>О&amp;ткрыть</translation>
    </message>
    <message>
        <source>&amp;Show in folder</source>
        <translation>Показ&amp;ать в папке</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Header list</source>
        <translation>Список заголовков</translation>
    </message>
    <message>
        <source>Type the name of the cleaned file under “Cleaned file” first</source>
        <translation>Сначала укажите имя очищенного файла в поле «Очищенный файл»</translation>
    </message>
    <message>
        <source>Drop to clean into %1</source>
        <translation>Отпустите, чтобы очистить в %1</translation>
    </message>
    <message numerus="yes">
        <source>Drop to clean %n pages into the folder %1</source>
        <translation>
            <numerusform>Отпустите, чтобы очистить %n страницу в папку %1</numerusform>
            <numerusform>Отпустите, чтобы очистить %n страницы в папку %1</numerusform>
            <numerusform>Отпустите, чтобы очистить %n страниц в папку %1</numerusform>
        </translation>
    </message>
    <message>
        <source>; one other file is left as it is</source>
        <translation>; ещё один файл останется как есть</translation>
    </message>
    <message numerus="yes">
        <source>; %n other files are left as they are</source>
        <translation>
            <numerusform>; ещё %n файл останется как есть</numerusform>
            <numerusform>; ещё %n файла останутся как есть</numerusform>
            <numerusform>; ещё %n файлов останутся как есть</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Clear list</source>
        <translation>&amp;Очистить список</translation>
    </message>
</context>
<context>
    <name>TGreed</name>
    <message>
        <source>Progress</source>
        <translation>Градусник процесса</translation>
    </message>
    <message>
        <source>Esc stops the run and keeps the old output</source>
        <translation>Esc останавливает очистку; прежний выходной файл остаётся как был</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Остановить</translation>
    </message>
    <message>
        <source>Progress of the file</source>
        <translation>Ход очистки файла</translation>
    </message>
    <message>
        <source>Files done</source>
        <translation>Готово файлов</translation>
    </message>
    <message>
        <source>File being cleaned</source>
        <translation>Очищаемый файл</translation>
    </message>
    <message>
        <source>Stops the run; the file being cleaned keeps its old output (Esc)</source>
        <translation>Останавливает очистку; прежний выходной файл остаётся как был (Esc)</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Файл %1 из %2</translation>
    </message>
    <message>
        <source>File %1 of %2: %3</source>
        <translation>Файл %1 из %2: %3</translation>
    </message>
</context>
<context>
    <name>WindowCommandLine</name>
    <message>
        <source>Usage: %1 [FILE]...
Cleans HTML files saved by office programs of formatting clutter, in a window.
Each FILE, an .htm or .html file, is cleaned at once; several files are cleaned
one after another, each into the folder of the &quot;Cleaned file&quot; field under its
own name. When a window is already open in the current folder on the same
display, a second %1 hands its files to that window and ends, instead of
opening another; without a display, it hands them to one on any display.

Options:
  -h, --help     show this help and exit
  -v, --version  show the version and exit

To clean files from a script, use vendrik-clean.
</source>
        <translation>Использование: %1 [ФАЙЛ]...
Очищает в окне файлы HTML, сохранённые офисными программами, от мусора оформления.
Каждый ФАЙЛ (.htm или .html) очищается сразу; несколько файлов очищаются
по очереди, каждый в папку поля «Очищенный файл» под своим именем.
Если в текущей папке на том же дисплее уже открыто окно, второй %1 передаёт
свои файлы этому окну и завершается, не открывая нового; без дисплея он
передаёт их такому окну на любом дисплее.

Параметры:
  -h, --help     показать эту справку и выйти
  -v, --version  показать версию и выйти

Для очистки файлов из сценария используйте vendrik-clean.
</translation>
    </message>
    <message>
        <source>%1: unknown option &apos;%2&apos;
Try &apos;%1 --help&apos;.
</source>
        <translation>%1: неизвестный параметр «%2»
Попробуйте «%1 --help».
</translation>
    </message>
</context>
<context>
    <name>WindowStart</name>
    <message>
        <source>%1: no display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)</source>
        <translation>%1: нет дисплея, на котором можно показать окно (не заданы ни DISPLAY, ни WAYLAND_DISPLAY)</translation>
    </message>
    <message>
        <source>another display</source>
        <translation>другом дисплее</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n файл</numerusform>
            <numerusform>%n файла</numerusform>
            <numerusform>%n файлов</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: handed %2 to the window open on %3
</source>
        <translation>%1: окну, открытому на %3, передано: %2
</translation>
    </message>
    <message>
        <source>%1, and the window open in this folder on %2 did not answer
</source>
        <translation>%1, а окно, открытое в этой папке на %2, не ответило
</translation>
    </message>
    <message>
        <source>%1, and no window open in this folder to hand the files to
</source>
        <translation>%1, и в этой папке нет открытого окна, которому можно передать файлы
</translation>
    </message>
</context>
<context>
    <name>vendrik::HeaderMemo</name>
    <message>
        <source>The file is left as it was. If you change the list, the file is copied to %1 before the new list is saved.</source>
        <translation>Файл оставлен как был. Если вы измените список, перед сохранением нового списка файл будет скопирован в %1.</translation>
    </message>
    <message>
        <source>The header list is full: it holds at most %1 KiB, so that it can always be loaded again.</source>
        <translation>Список заголовков заполнен: он вмещает не более %1 КиБ, чтобы его всегда можно было загрузить снова.</translation>
    </message>
    <message>
        <source>Replace with the recommended list</source>
        <translation>Заменить рекомендуемым списком</translation>
    </message>
    <message>
        <source>The header list is full: it holds at most %1 KiB, so that it can always be loaded again. One line of the paste was left out.</source>
        <translation>Список заголовков заполнен: он вмещает не более %1 КиБ, чтобы его всегда можно было загрузить снова. Одна строка из вставленного текста не вошла.</translation>
    </message>
    <message numerus="yes">
        <source>The header list is full: it holds at most %1 KiB, so that it can always be loaded again. %n lines of the paste were left out.</source>
        <translation>
            <numerusform>Список заголовков заполнен: он вмещает не более %1 КиБ, чтобы его всегда можно было загрузить снова. Не вошла %n строка из вставленного текста.</numerusform>
            <numerusform>Список заголовков заполнен: он вмещает не более %1 КиБ, чтобы его всегда можно было загрузить снова. Не вошли %n строки из вставленного текста.</numerusform>
            <numerusform>Список заголовков заполнен: он вмещает не более %1 КиБ, чтобы его всегда можно было загрузить снова. Не вошло %n строк из вставленного текста.</numerusform>
        </translation>
    </message>
    <message>
        <source>it holds more than %1 KiB</source>
        <translation>в нём больше %1 КиБ</translation>
    </message>
    <message>
        <source>%1 not loaded, list from before shown (%2)</source>
        <translation>%1 не загружен, показан прежний список (%2)</translation>
    </message>
    <message>
        <source>%1 not loaded, built-in list shown (%2)</source>
        <translation>%1 не загружен, показан встроенный список (%2)</translation>
    </message>
</context>
</TS>
