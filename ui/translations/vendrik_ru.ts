<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>TForm1</name>
    <message>
        <source>Vendrik v.%1 (Cleaning HTML files of garbage)</source>
        <translation>Vendrik v.%1 (Очистка файлов Html от мусора)</translation>
    </message>
    <message>
        <source>Choose a file to clean of garbage</source>
        <translation>Выберите файл для очистки от мусора</translation>
    </message>
    <message>
        <source>Cleaned file</source>
        <translation>Очищенный файл</translation>
    </message>
    <message>
        <source>Garbage headers</source>
        <translation>Заголовок мусора</translation>
    </message>
    <message>
        <source>Parameters:
name=&quot; removes up to &quot;
name=&apos; up to &apos;
name= up to &apos;, &quot; or a space
&lt;name removes up to &gt;
name - removes just the name</source>
        <translation>Параметры:
имя=&quot; удаление до символа &quot;
имя=&apos; до символа &apos;
имя= до символов &apos;, &quot;, пробел
&lt;имя удаление до символа &gt;
имя - удаление всех</translation>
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
        <source>The window cleans one file at a time, into one output file: give it a single .htm or .html file. To clean several files at once, use:
vendrik-clean -d FOLDER FILE...</source>
        <translation>Окно очищает по одному файлу в один выходной файл: дайте ему один файл .htm или .html. Чтобы очистить сразу несколько файлов, используйте:
vendrik-clean -d ПАПКА ФАЙЛ...</translation>
    </message>
</context>
<context>
    <name>TGreed</name>
    <message>
        <source>Progress</source>
        <translation>Градусник процесса</translation>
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
</context>
</TS>
