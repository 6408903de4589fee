#!/usr/bin/env node
//  Puts the door's menu entries into the test BBS's main menu (ENiGMA½, set up by
//  ../shared/realbbs/setup.sh), the way a sysop writes them: the door itself as the
//  command, its line in `env` or in `--set`, the drop file's path in -p. Run from the
//  ENiGMA work tree:
//
//      node menus.js MENUFILE DOOR LOG DUMPDIR [GOLDMINE_PORT GOLDMINE_TAG]
//
//  MENUFILE: the main menu's .hjson; DOOR: the glintfield program (its directory holds
//  TOKMA.HSC); LOG: the call log (GLINTFIELD_LOG); DUMPDIR: one screen dump per entry
//  (GLINTFIELD_SCREEN_DUMP, which a sysop leaves out). With GOLDMINE_PORT, one more
//  entry calls a door server on 127.0.0.1 at that port over rlogin, ENiGMA's goldmine
//  module, with the board's tag GOLDMINE_TAG. Written between two marker comments, so a
//  second run replaces what the first wrote.
'use strict';
const fs = require('fs');

const [menuFile, door, log, dumpDir, goldPort, goldTag] = process.argv.slice(2);
if (!menuFile || !door || !log || !dumpDir) {
    console.error('usage: node menus.js MENUFILE DOOR LOG DUMPDIR [GOLDMINE_PORT GOLDMINE_TAG]');
    process.exit(2);
}

//  [command, menu name, drop file, io]
const entries = [
    ['ZS', 'glintfieldDoor32Stdio', 'DOOR32', 'stdio'],
    ['ZD', 'glintfieldDoorSysStdio', 'DOOR', 'stdio'],
    ['ZI', 'glintfieldDorinfoStdio', 'DORINFO', 'stdio'],
    ['ZK', 'glintfieldDoorSysSocket', 'DOOR', 'socket'],
    ['ZJ', 'glintfieldDoor32Socket', 'DOOR32', 'socket'],
];
const begin = '        // glintfield make bbs: begin\n';
const end = '        // glintfield make bbs: end\n';

function doorMenu([, menu, drop, io]) {
    //  On a pseudo-terminal (io: stdio) the caller is on standard input and output; with
    //  io: socket the door connects back to the port ENiGMA listens on, which speaks
    //  telnet to the caller itself (,raw). ENiGMA formats args but not env, so the
    //  socket's port goes in --set.
    const args =
        io === 'stdio'
            ? '[ "-p{dropFilePath}" ]'
            : '[ "--set", "GLINTFIELD_COM1=connect:127.0.0.1:{srvPort},raw", "-p{dropFilePath}" ]';
    const line = io === 'stdio' ? 'GLINTFIELD_COM1: stdio\n                    ' : '';
    return `
        ${menu}: {
            desc: Corvane Glintfield
            module: abracadabra
            config: {
                name: ${menu}
                dropFileType: ${drop}
                cmd: ${door}
                args: ${args}
                env: {
                    ${line}GLINTFIELD_LOG: ${log}
                    GLINTFIELD_SCREEN_DUMP: ${dumpDir}/${menu}.b800
                }
                nodeMax: 4
                io: ${io}
                encoding: cp437
            }
        }
`;
}

const goldMenu = () => `
        glintfieldServer: {
            desc: Corvane Glintfield (door server)
            module: goldmine
            config: {
                host: 127.0.0.1
                rloginPort: ${goldPort}
                bbsTag: "${goldTag}"
            }
        }
`;

const all = goldPort ? [...entries, ['ZG', 'glintfieldServer']] : entries;
let text = fs.readFileSync(menuFile, 'utf8');
//  what an earlier run wrote goes first
text = text.replace(new RegExp(`${begin}[\\s\\S]*?${end}`, 'g'), '');
const commands = all
    .map(
        ([cmd, menu]) =>
            `                {\n                    value: { command: "${cmd}" }\n                    action: @menu:${menu}\n                }\n`
    )
    .join('');
const menus = entries.map(doorMenu).join('') + (goldPort ? goldMenu() : '');
let placed = 0;
text = text.replace(/(mainMenu: \{[\s\S]*?submit: \[\n)/, (m, pre) => {
    placed++;
    return pre + begin + commands + end;
});
text = text.replace(/(\n    menus: \{\n)/, (m, pre) => {
    placed++;
    return pre + begin + menus + end;
});
if (placed !== 2) {
    console.error(`menus.js: could not place the door's entries in ${menuFile}`);
    process.exit(1);
}
fs.writeFileSync(menuFile, text, 'utf8');
console.log(`menus.js: ${all.map(e => e[0]).join(', ')} in ${menuFile}`);
