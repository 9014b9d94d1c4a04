# Lays out the library's tree in STAGE: the pages, and the parts of the npm packages they load.
file(REMOVE_RECURSE ${STAGE})
file(COPY ${PAGES}/ DESTINATION ${STAGE})
file(COPY ${MODULES}/mathlive/mathlive.min.js ${MODULES}/mathlive/LICENSE.txt
     ${MODULES}/mathlive/fonts DESTINATION ${STAGE}/lib/mathlive)
file(COPY ${MODULES}/jsxgraph/distrib/jsxgraphcore.js ${MODULES}/jsxgraph/distrib/jsxgraph.css
     ${MODULES}/jsxgraph/LICENSE.MIT DESTINATION ${STAGE}/lib/jsxgraph)
